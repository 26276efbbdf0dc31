// SPDX-License-Identifier: MIT
// A working world of doubles for the capture graph: the device category holds one receiver
// device (one output pin, the register property set), the dump filter class makes a dump filter
// (one input pin, IDumpNotify), and the graph manager connects any pair and runs. Tests change
// fields to inject failures, then check that every count is back at zero.
#ifndef QUORLIN_TESTS_GRAPH_DOUBLES_CAPTURE_WORLD_H
#define QUORLIN_TESTS_GRAPH_DOUBLES_CAPTURE_WORLD_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "test_class_factory.h"
#include "test_device_enum.h"
#include "test_filter.h"
#include "test_graph.h"
#include "test_media_control.h"
#include "test_moniker.h"

// The message number the world's dump filters return from SetNotifyWindow.
constexpr HRESULT kWorldNotifyMessage = 0xC123;

class CaptureWorld {
 public:
  CaptureWorld();
  ~CaptureWorld();
  CaptureWorld(const CaptureWorld&) = delete;
  CaptureWorld& operator=(const CaptureWorld&) = delete;

  // One more graph manager (with its own IMediaControl) or dump filter, handed out by the next
  // creation after those already there: for a second build.
  TestGraph& AddGraph();
  TestFilter& AddDump();
  TestGraph& Graph(size_t index = 0) { return *graphs_.at(index); }
  TestMediaControl& Control(size_t index = 0) { return *controls_.at(index); }
  TestFilter& Dump(size_t index = 0) { return *dumps_.at(index); }

  // Registers the graph manager, device enumerator and dump filter classes for `context`, until
  // Unregister or destruction. Needs COM on the calling thread.
  void Register(DWORD context = CLSCTX_INPROC_SERVER);
  void Unregister();

  // The doubles that a build holds only while it runs (enumerators, moniker, pins, media
  // controls) have no reference left.
  ::testing::AssertionResult TransientsReleased() const;
  // Every double but the class objects (which COM holds while registered) has no reference left.
  ::testing::AssertionResult AllReleased() const;
  // AllReleased, waited for at most timeoutMs: for references released on threads of their own.
  ::testing::AssertionResult AllReleasedWithin(DWORD timeoutMs) const;
  // The same for one double.
  static ::testing::AssertionResult Released(const RefCounted& object);

  TestFilter receiver{"receiver"};
  TestMoniker moniker{"moniker", static_cast<IBaseFilter*>(&receiver)};
  TestClassEnum devices{"devices"};
  TestDeviceEnum deviceEnum{"deviceEnum", &devices};
  TestClassFactory graphClass{"graphClass"};
  TestClassFactory deviceEnumClass{"deviceEnumClass"};
  TestClassFactory dumpClass{"dumpClass"};

 private:
  std::vector<std::unique_ptr<TestGraph>> graphs_;
  std::vector<std::unique_ptr<TestMediaControl>> controls_;
  std::vector<std::unique_ptr<TestFilter>> dumps_;
  std::vector<std::unique_ptr<ClassRegistration>> registrations_;
};

#endif
