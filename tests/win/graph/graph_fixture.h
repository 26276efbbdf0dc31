// A back-end on a COM apartment of its own, with the world of doubles registered in place of
// the graph manager, the device enumerator and the dump filter class. Every test ends with the
// back-end destroyed and every double's count checked back at zero.
#ifndef QUORLIN_TESTS_GRAPH_GRAPH_FIXTURE_H
#define QUORLIN_TESTS_GRAPH_GRAPH_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "boundary/backend.h"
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
    backend = std::make_unique<PciRemoteControl>();
  }

  void TearDown() override {
    // A test that skips Close leaves the window; the back-end does not destroy it.
    if (backend) {
      const HWND window = backend->GetNotifyWindow().GetWindow();
      if (window != nullptr && IsWindow(window)) DestroyWindow(window);
      backend.reset();
    }
    world.Unregister();
    EXPECT_TRUE(world.AllReleased()) << "after destruction";
    CoUninitialize();
  }

  NotifyWindow& Notify() { return backend->GetNotifyWindow(); }

  CaptureWorld world;
  std::unique_ptr<PciRemoteControl> backend;
};

#endif
