// SPDX-License-Identifier: MIT
// PciRemoteControl: Open and Close around the notification window, ReadCode. What they do to
// the graph is tested in tests/win/graph.
#include <gtest/gtest.h>

#include <memory>

#include "fixed_interface.h"
#include "boundary/backend.h"
#include "capture_world.h"
#include "library_window.h"
#include "test_host.h"

namespace {

// Runs a PciRemoteControl against COM doubles and checks when its notification window appears and
// goes, relative to the graph work. Open is expected to make the window first and build second;
// Close takes the graph down first and destroys the window last. Two hooks limited to the calling
// thread make window creation fail and put the window's destruction into the same log as the
// doubles' events. Each test begins with a cleared log and a new back-end, and ends by checking
// that no double is still referenced.
class PciRemoteControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_module = GetModuleHandleA(nullptr);
    DoubleLog::Clear();
    world.Register();
    backend = std::make_unique<PciRemoteControl>();
  }
  void TearDown() override {
    // The back-end goes first so that it lets go of the doubles. Unregister must precede the
    // check, because AllReleased counts the class objects only when no registration is left.
    backend.reset();
    world.Unregister();
    EXPECT_TRUE(world.AllReleased());
  }

  // Declared before world and backend, so it is constructed first and destroyed last.
  ComApartment apartment;
  CaptureWorld world;
  std::unique_ptr<PciRemoteControl> backend;
};

TEST_F(PciRemoteControlTest, ReadCodeIsNotImplementedAndWritesNothing) {
  // A non-zero pattern, so that even a write of 0 would show.
  DWORD code = 0x5A5A5A5A;
  EXPECT_EQ(E_NOTIMPL, backend->ReadCode(&code));
  EXPECT_EQ(0x5A5A5A5Au, code);
}

// That g_notifyWindow follows the embedded notification window is tested with that window.
TEST_F(PciRemoteControlTest, ConstructionGivesNoHostWindow) {
  EXPECT_EQ(nullptr, backend->GetHostWindow());
}

TEST_F(PciRemoteControlTest, OpenMakesTheWindowOnTheCallingThreadThenBuilds) {
  EXPECT_TRUE(LibraryWindowsOfThread().empty());
  ASSERT_EQ(S_OK, backend->Open());
  const HWND window = backend->GetNotifyWindow().GetWindow();
  EXPECT_EQ(std::vector<HWND>{window}, LibraryWindowsOfThread());
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(std::vector<HWND>{window}, world.Dump().notifyWindows);

  EXPECT_EQ(S_OK, backend->Close());
  EXPECT_FALSE(IsWindow(window));
  // The classes are still registered, so this check leaves out the class objects; TearDown repeats
  // it with them.
  EXPECT_TRUE(world.AllReleased());
}

// Refuses every window creation on this thread while it lives.
class WindowCreationRefused {
 public:
  WindowCreationRefused()
      : hook_(SetWindowsHookExA(WH_CBT, &WindowCreationRefused::Hook, nullptr, GetCurrentThreadId())) {
    EXPECT_NE(nullptr, hook_);
  }
  ~WindowCreationRefused() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  }
  // A copy would unhook the same handle a second time.
  WindowCreationRefused(const WindowCreationRefused&) = delete;
  WindowCreationRefused& operator=(const WindowCreationRefused&) = delete;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    // A non-zero answer to HCBT_CREATEWND makes the system abandon the window, and the creating
    // call returns null.
    if (code == HCBT_CREATEWND) return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  HHOOK hook_;
};

TEST_F(PciRemoteControlTest, OpenWithoutWindowFailsBeforeAnyGraphOperation) {
  {
    WindowCreationRefused refused;
    EXPECT_EQ(E_FAIL, backend->Open());
  }
  EXPECT_EQ(nullptr, backend->GetNotifyWindow().GetWindow());
  // An empty log shows that Open stopped at the missing window, before any double recorded a call.
  EXPECT_TRUE(DoubleLog::Events().empty());
  EXPECT_EQ(S_OK, backend->Close());
}

TEST_F(PciRemoteControlTest, OpenAgainMakesANewWindowAndRebuilds) {
  // The world starts with one graph and one dump filter; these add a second pair for the second
  // Open.
  world.AddGraph();
  world.AddDump();
  ASSERT_EQ(S_OK, backend->Open());
  const HWND first = backend->GetNotifyWindow().GetWindow();
  ASSERT_EQ(S_OK, backend->Open());
  const HWND second = backend->GetNotifyWindow().GetWindow();
  EXPECT_NE(nullptr, second);
  EXPECT_EQ(S_OK, backend->Close());
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(IsWindow(second));
}

// Logs the library window's WM_DESTROY among the doubles' events.
LRESULT CALLBACK LogWindowDestroy(int code, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  char name[32] = {};
  // lParam is a CWPSTRUCT only for HC_ACTION, so that test must stay in front of the reads through
  // sent.
  if (code == HC_ACTION && sent->message == WM_DESTROY && GetClassNameA(sent->hwnd, name, sizeof(name)) &&
      lstrcmpA(name, fixed::kWindowClass) == 0) {
    DoubleLog::Record("window: WM_DESTROY");
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(PciRemoteControlTest, CloseTakesTheGraphDownBeforeDestroyingTheWindow) {
  ASSERT_EQ(S_OK, backend->Open());
  // Drops the events of Open, so that the order checked below is that of Close alone.
  DoubleLog::Clear();
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, &LogWindowDestroy, nullptr, GetCurrentThreadId());
  ASSERT_NE(nullptr, hook);
  EXPECT_EQ(S_OK, backend->Close());
  UnhookWindowsHookEx(hook);
  EXPECT_TRUE(DoubleLog::InOrder({"graph: RemoveFilter receiver", "graph: freed", "window: WM_DESTROY"}));
}

// Destroyed while open, as an unload leaves it when the graph is not abandoned: the graph's
// references go first, in reverse order of their members (dump filter, receiver, the dump
// filter's notification interface, the graph manager), all while the NotifyWindow still
// exists; the NotifyWindow goes after them.
std::string NotifyWindowState() { return g_notifyWindow != nullptr ? "" : " after the NotifyWindow"; }

TEST_F(PciRemoteControlTest, DestructorReleasesTheGraphThenDestroysTheNotifyWindow) {
  ASSERT_EQ(S_OK, backend->Open());
  const HWND window = backend->GetNotifyWindow().GetWindow();
  DoubleLog::Clear();
  DoubleLog::LogEveryRelease(true);
  DoubleLog::AnnotateWith(&NotifyWindowState);
  backend.reset();
  DoubleLog::AnnotateWith(nullptr);
  DoubleLog::LogEveryRelease(false);

  EXPECT_EQ(nullptr, g_notifyWindow);
  EXPECT_TRUE(DoubleLog::InOrder({"dump: Release", "receiver: Release", "dump: Release", "graph: freed"}));
  for (const std::string& event : DoubleLog::Events()) {
    EXPECT_EQ(std::string::npos, event.find("after the NotifyWindow")) << event;
    EXPECT_EQ(std::string::npos, event.find("RemoveFilter")) << "the graph is not emptied: " << event;
  }
  EXPECT_TRUE(IsWindow(window)) << "the destructor leaves the window";
  DestroyWindow(window);
}

}  // namespace
