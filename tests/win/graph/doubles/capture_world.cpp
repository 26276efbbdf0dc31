// SPDX-License-Identifier: MIT
#include "capture_world.h"

#include <dshow.h>

#include "filter_contracts.h"

// Builds the set of COM doubles a capture graph needs, makes their classes available by CLSID and
// reports references left on them. The default world has one receiver with an output pin, one
// moniker, one graph with its media control and one dump filter with an input pin. AddGraph and
// AddDump append further objects to what the class objects hold, for tests that build more than
// once. The class objects are part of the release check only while nothing is registered, so
// Unregister has to come before a complete check.
CaptureWorld::CaptureWorld() {
  receiver.offersPropertySet = true;
  receiver.AddPin(PINDIR_OUTPUT);
  devices.monikers.push_back(&moniker);
  deviceEnumClass.singleton = static_cast<ICreateDevEnum*>(&deviceEnum);
  AddGraph();
  AddDump();
}

CaptureWorld::~CaptureWorld() { Unregister(); }

TestGraph& CaptureWorld::AddGraph() {
  // Taken before the new graph is stored: the first is "graph", and with one present the next is
  // "graph2", its control "control2".
  const std::string suffix = graphs_.empty() ? "" : std::to_string(graphs_.size() + 1);
  controls_.push_back(std::make_unique<TestMediaControl>("control" + suffix));
  graphs_.push_back(std::make_unique<TestGraph>("graph" + suffix));
  graphs_.back()->mediaControl = controls_.back().get();
  // A raw pointer into graphs_. It stays valid when the vector grows, because the vector moves the
  // unique_ptr and not the graph.
  graphClass.objects.push_back(static_cast<IGraphBuilder*>(graphs_.back().get()));
  return *graphs_.back();
}

TestFilter& CaptureWorld::AddDump() {
  const std::string suffix = dumps_.empty() ? "" : std::to_string(dumps_.size() + 1);
  dumps_.push_back(std::make_unique<TestFilter>("dump" + suffix));
  TestFilter& dump = *dumps_.back();
  dump.offersDumpNotify = true;
  dump.notifyMessageResult = kWorldNotifyMessage;
  dump.AddPin(PINDIR_INPUT);
  dumpClass.objects.push_back(static_cast<IBaseFilter*>(&dump));
  return dump;
}

void CaptureWorld::Register(DWORD context) {
  registrations_.push_back(std::make_unique<ClassRegistration>(CLSID_FilterGraph, &graphClass, context));
  registrations_.push_back(
      std::make_unique<ClassRegistration>(CLSID_SystemDeviceEnum, &deviceEnumClass, context));
  registrations_.push_back(std::make_unique<ClassRegistration>(kDumpFilterClsid, &dumpClass, context));
}

// Destroys the registration objects. A second call, such as the destructor's after a test's
// TearDown, finds the list empty and does nothing.
void CaptureWorld::Unregister() { registrations_.clear(); }

::testing::AssertionResult CaptureWorld::Released(const RefCounted& object) {
  if (object.References() == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << object.Name() << " still has " << object.References()
                                       << " reference(s)";
}

namespace {

::testing::AssertionResult NoneReferenced(const std::vector<const RefCounted*>& doubles) {
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  bool failed = false;
  for (const RefCounted* object : doubles) {
    if (object->References() == 0) continue;
    // The first referenced double turns the result into a failure; later ones only add their text,
    // so one message names them all.
    if (!failed) result = ::testing::AssertionFailure();
    failed = true;
    result << object->Name() << " still has " << object->References() << " reference(s); ";
  }
  return result;
}

void AddPins(const TestFilter& filter, std::vector<const RefCounted*>& doubles) {
  // The pin enumerator and the pins count references of their own, apart from the filter's, so
  // each has to be listed.
  doubles.push_back(&filter.PinEnumerator());
  for (size_t i = 0; i < filter.PinCount(); ++i) doubles.push_back(&filter.Pin(i));
}

}  // namespace

::testing::AssertionResult CaptureWorld::TransientsReleased() const {
  // Only what a build uses in passing. Graphs, dump filters and the receiver itself are left out,
  // because the back-end holds them until Close.
  std::vector<const RefCounted*> doubles = {&moniker, &devices, &deviceEnum};
  AddPins(receiver, doubles);
  for (const auto& dump : dumps_) AddPins(*dump, doubles);
  for (const auto& control : controls_) doubles.push_back(control.get());
  return NoneReferenced(doubles);
}

::testing::AssertionResult CaptureWorld::AllReleasedWithin(DWORD timeoutMs) const {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    ::testing::AssertionResult released = AllReleased();
    // The time is looked at after the check, so a timeout of 0 still checks once, and on expiry
    // the last result names what is still held.
    if (released || GetTickCount64() >= end) return released;
    Sleep(10);
  }
}

::testing::AssertionResult CaptureWorld::AllReleased() const {
  std::vector<const RefCounted*> doubles = {&receiver, &moniker, &devices, &deviceEnum};
  AddPins(receiver, doubles);
  for (const auto& graph : graphs_) doubles.push_back(graph.get());
  for (const auto& control : controls_) doubles.push_back(control.get());
  for (const auto& dump : dumps_) {
    doubles.push_back(dump.get());
    AddPins(*dump, doubles);
  }
  // COM holds references to a class object while it is registered, so counting these earlier would
  // report a leak where there is none.
  if (registrations_.empty()) doubles.insert(doubles.end(), {&graphClass, &deviceEnumClass, &dumpClass});
  return NoneReferenced(doubles);
}
