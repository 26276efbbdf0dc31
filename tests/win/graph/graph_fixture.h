// SPDX-License-Identifier: MIT
// A capture graph and its notification window on a COM apartment of their own, with the world of
// doubles registered in place of the graph manager, the device enumerator and the dump filter
// class. Every test ends with the graph destroyed and every double's count checked back at zero.
#ifndef QUORLIN_TESTS_GRAPH_GRAPH_FIXTURE_H
#define QUORLIN_TESTS_GRAPH_GRAPH_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "capture_graph.h"
#include "capture_world.h"

// Test names for tables whose cases carry a `name`.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

class CaptureGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    g_module = GetModuleHandleA(nullptr);
    DoubleLog::Clear();
    world.Register();
    notify = std::make_unique<NotifyWindow>();
    capture = std::make_unique<CaptureGraph>(*notify);
  }

  void TearDown() override {
    // A test that skips Close leaves the window; the graph does not destroy it.
    if (notify) {
      const HWND window = notify->GetWindow();
      if (window != nullptr && IsWindow(window)) DestroyWindow(window);
    }
    capture.reset();
    notify.reset();
    world.Unregister();
    EXPECT_TRUE(world.AllReleased()) << "after destruction";
    CoUninitialize();
  }

  // Where the back-end's start and stop put the graph: after the window is made, and before it
  // is destroyed.
  HRESULT Open() {
    if (!notify->CreateNotifyWindow()) return E_FAIL;
    return capture->BuildGraph();
  }
  HRESULT Close() {
    const HRESULT result = capture->TeardownGraph();
    notify->DestroyNotifyWindow();
    return result;
  }

  NotifyWindow& Notify() { return *notify; }

  CaptureWorld world;
  std::unique_ptr<NotifyWindow> notify;
  std::unique_ptr<CaptureGraph> capture;
};

#endif
