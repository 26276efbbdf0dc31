// SPDX-License-Identifier: MIT
// Bookkeeping shared by the project's COM test doubles. A double is owned by its test, never
// deletes itself, and counts references from zero: when the code under test has released all it
// took, the count is back at zero. Methods that must not run report an "unexpected call" failure.
#ifndef QUORLIN_TESTS_GRAPH_DOUBLES_TEST_OBJECT_H
#define QUORLIN_TESTS_GRAPH_DOUBLES_TEST_OBJECT_H

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Process-wide log of the calls whose order tests check, e.g. "graph: AddFilter RemoteContrlFilter"
// or "receiver: freed". Thread-safe: an unload releases what it abandons on threads of their own.
class DoubleLog {
 public:
  static void Record(const std::string& event);
  static const std::vector<std::string>& Events();
  static void Clear();
  // Also writes each event and a newline to this handle (a child process's standard output).
  static void EchoTo(HANDLE output);
  // Appends what `annotate` returns to each event from now on (null: nothing), so that a test
  // sees the state of the code under test at each call.
  static void AnnotateWith(std::string (*annotate)());
  // Also logs "<name>: Release" for every release, not only the last.
  static void LogEveryRelease(bool on);
  static bool LoggingEveryRelease();
  // Index of the first event equal to `event` at or after `from`, or -1.
  static int Find(const std::string& event, int from = 0);
  static bool Contains(const std::string& event) { return Find(event) >= 0; }
  // The events were logged in this order, others possibly between them.
  static ::testing::AssertionResult InOrder(const std::vector<std::string>& expected);
};

class RefCounted {
 public:
  explicit RefCounted(std::string name) : name_(std::move(name)) {}
  virtual ~RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  const std::string& Name() const { return name_; }
  LONG References() const;

 protected:
  ULONG AddReference();
  // Logs "<name>: freed" when the count reaches zero; a release below zero is a failure.
  ULONG ReleaseReference();
  // Runs when the last reference is released, as the real object's destructor would.
  virtual void OnFreed() {}
  // Reports a call that the code under test must not make; returns E_NOTIMPL.
  HRESULT Unexpected(const char* method) const;
  void Log(const std::string& event) const { DoubleLog::Record(name_ + ": " + event); }

 private:
  std::string name_;
  LONG references_ = 0;
};

// Narrow text of a wide name, for messages and the log.
std::string Narrow(const wchar_t* text);

#endif
