// SPDX-License-Identifier: MIT
#include "test_object.h"

#include <gtest/gtest.h>

namespace {

// Keeps the event log and the reference counts of the doubles. DoubleLog appends events to one
// process-wide list and searches it for the order a test expects; RefCounted changes its counts
// under the same lock, logs "freed" and calls OnFreed when a count falls to zero. A release too
// many or a call to an unsupported method is recorded as a test failure.
std::vector<std::string>& LogEvents() {
  static std::vector<std::string> events;
  return events;
}

HANDLE g_echo = nullptr;
std::string (*g_annotate)() = nullptr;
bool g_everyRelease = false;

// The library releases what it abandons at an unload on threads of their own, so the log and the
// counts take one lock; it is re-entered by a release that logs or frees another double.
class DoubleLock {
 public:
  DoubleLock() { EnterCriticalSection(Section()); }
  ~DoubleLock() { LeaveCriticalSection(Section()); }
  DoubleLock(const DoubleLock&) = delete;
  DoubleLock& operator=(const DoubleLock&) = delete;

 private:
  static CRITICAL_SECTION* Section() {
    // Set up once, on first use, and never deleted, so it stays usable for releases late in the
    // process.
    static CRITICAL_SECTION* const section = [] {
      static CRITICAL_SECTION storage;
      InitializeCriticalSection(&storage);
      return &storage;
    }();
    return section;
  }
};

}  // namespace

void DoubleLog::Record(const std::string& text) {
  const DoubleLock hold;
  const std::string event = g_annotate != nullptr ? text + g_annotate() : text;
  LogEvents().push_back(event);
  if (g_echo != nullptr) {
    const std::string line = event + "\n";
    DWORD written = 0;
    WriteFile(g_echo, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
}

// Refers to the live list, so later events appear in it and Clear empties it.
const std::vector<std::string>& DoubleLog::Events() { return LogEvents(); }

void DoubleLog::AnnotateWith(std::string (*annotate)()) {
  const DoubleLock hold;
  g_annotate = annotate;
}

void DoubleLog::Clear() {
  const DoubleLock hold;
  LogEvents().clear();
}

void DoubleLog::EchoTo(HANDLE output) { g_echo = output; }

void DoubleLog::LogEveryRelease(bool on) { g_everyRelease = on; }

bool DoubleLog::LoggingEveryRelease() { return g_everyRelease; }

int DoubleLog::Find(const std::string& event, int from) {
  const DoubleLock hold;
  const auto& events = LogEvents();
  // A negative from searches from the start, and one past the end finds nothing.
  for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < events.size(); ++i) {
    if (events[i] == event) return static_cast<int>(i);
  }
  return -1;
}

::testing::AssertionResult DoubleLog::InOrder(const std::vector<std::string>& expected) {
  int from = 0;
  for (const std::string& event : expected) {
    const int at = Find(event, from);
    if (at < 0) {
      ::testing::AssertionResult failure = ::testing::AssertionFailure();
      failure << "\"" << event << "\" not logged after event " << from << "; the log:";
      for (const std::string& logged : LogEvents()) failure << "\n  " << logged;
      return failure;
    }
    // Moves past the match, so an event expected twice must be logged twice, while others in
    // between are ignored: in a log of A, X, B, expecting A then B matches at 0 and 2.
    from = at + 1;
  }
  return ::testing::AssertionSuccess();
}

ULONG RefCounted::AddReference() {
  const DoubleLock hold;
  return static_cast<ULONG>(++references_);
}

LONG RefCounted::References() const {
  const DoubleLock hold;
  return references_;
}

ULONG RefCounted::ReleaseReference() {
  const DoubleLock hold;
  // The count stays where it is, so one release too many does not upset later checks.
  if (references_ <= 0) {
    ADD_FAILURE() << name_ << " released more often than referenced";
    return 0;
  }
  if (DoubleLog::LoggingEveryRelease()) Log("Release");
  // Zero does not destroy the object: a test can still inspect it, and a later AddReference brings
  // it back into use.
  if (--references_ == 0) {
    Log("freed");
    OnFreed();
  }
  return static_cast<ULONG>(references_);
}

HRESULT RefCounted::Unexpected(const char* method) const {
  ADD_FAILURE() << "unexpected call: " << name_ << " " << method;
  // The failure is already recorded, so the caller can go on down its own error path.
  return E_NOTIMPL;
}

std::string Narrow(const wchar_t* text) {
  std::string narrow;
  if (text == nullptr) return "(null)";
  // Each UTF-16 unit from 0x80 up becomes one question mark, so a surrogate pair shows as two.
  for (; *text != 0; ++text) narrow.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return narrow;
}
