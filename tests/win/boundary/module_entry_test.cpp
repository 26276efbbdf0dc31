// SPDX-License-Identifier: MIT
// The module entry and the exports, called as the loader and a host would, in this process.
#include <gtest/gtest.h>

#include <map>
#include <winternl.h>
#include <thread>
#include <string>

#include "fixed_interface.h"
#include "boundary/backend.h"
#include "boundary/module_entry.h"
#include "capture_world.h"
#include "library_window.h"
#include "test_host.h"

namespace {

// As the loader passes it at a detach during process exit.
LPVOID const kProcessExit = reinterpret_cast<LPVOID>(static_cast<INT_PTR>(1));

// The process's loader lock, as a DllMain holds it.
RTL_CRITICAL_SECTION* LoaderLock() {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
  const BYTE* peb = reinterpret_cast<const BYTE*>(NtCurrentTeb()->ProcessEnvironmentBlock);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  // The process environment block holds a pointer to the lock, read here by offset because its
  // place depends on the pointer size: 0x110 with 8-byte pointers, 0xA0 with 4-byte ones.
  return *reinterpret_cast<RTL_CRITICAL_SECTION* const*>(peb + (sizeof(void*) == 8 ? 0x110 : 0xA0));
}

// Calls DllMain and the exports directly, with the test program's own module handle in place of
// the DLL's. SetUp registers the doubles but does not attach, so each test chooses when the back
// end comes to exist. Members are destroyed in reverse order, which keeps the COM apartment alive
// until the host window and the doubles are gone.
class ModuleEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DoubleLog::Clear();
    world.Register();
  }
  void TearDown() override {
    // Tests that detach on unload leave g_backend null and skip this. For the others the stop
    // comes before the detach, so the graph is released at once and not later on other threads,
    // and AllReleased can be checked without waiting.
    if (g_backend != nullptr) {
      UnInitRemoteControl();
      DllMain(module, DLL_PROCESS_DETACH, nullptr);
    }
    world.Unregister();
    EXPECT_TRUE(world.AllReleased());
  }

  // A failed ASSERT here returns from Attach only; the test that called it goes on.
  void Attach() { ASSERT_TRUE(DllMain(module, DLL_PROCESS_ATTACH, nullptr)); }

  // Every double's count, by name.
  std::map<std::string, LONG> Counts() {
    std::map<std::string, LONG> counts;
    for (const RefCounted* object :
         std::initializer_list<const RefCounted*>{&world.Graph(), &world.Control(), &world.Dump(),
                                                  &world.receiver, &world.moniker, &world.devices,
                                                  &world.deviceEnum}) {
      counts[object->Name()] = object->References();
    }
    return counts;
  }

  HINSTANCE module = GetModuleHandleA(nullptr);
  ComApartment apartment;
  CaptureWorld world;
  KeyHost host;
};

TEST_F(ModuleEntryTest, AttachMakesTheBackEndButNoWindowAndNoObject) {
  // Cleared first, so that the value found afterwards can only come from the attach.
  g_module = nullptr;
  Attach();
  EXPECT_EQ(module, g_module);
  ASSERT_NE(nullptr, g_backend);
  EXPECT_EQ(std::vector<HWND>{}, LibraryWindowsOfThread());
  EXPECT_TRUE(DoubleLog::Events().empty());

  EXPECT_TRUE(DllMain(module, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(nullptr, g_backend);
}

TEST_F(ModuleEntryTest, ThreadNotificationsChangeNothing) {
  Attach();
  PciRemoteControl* const backend = g_backend;
  EXPECT_TRUE(DllMain(module, DLL_THREAD_ATTACH, nullptr));
  EXPECT_TRUE(DllMain(module, DLL_THREAD_DETACH, nullptr));
  EXPECT_EQ(backend, g_backend);
}

TEST_F(ModuleEntryTest, ExportsWithoutBackEndAnswerEPointer) {
  // Nothing is attached here, which relies on every earlier test having left g_backend null.
  ASSERT_EQ(nullptr, g_backend);
  EXPECT_EQ(E_POINTER, InitRemoteControl(host.Handle(), 0));
  EXPECT_EQ(E_POINTER, UnInitRemoteControl());
  EXPECT_TRUE(DoubleLog::Events().empty());
}

// What Close without Open touches is tested with the graph.
TEST_F(ModuleEntryTest, UnInitBeforeInitSucceeds) {
  Attach();
  EXPECT_EQ(S_OK, UnInitRemoteControl());
}

TEST_F(ModuleEntryTest, InitGivesTheHostWindowToBothAndReturnsTheBuild) {
  Attach();
  // S_FALSE is a success code other than S_OK, so getting it back shows that the result of running
  // the graph is passed on unchanged.
  world.Control().runResult = S_FALSE;
  EXPECT_EQ(S_FALSE, InitRemoteControl(host.Handle(), 0));
  EXPECT_EQ(host.Handle(), g_backend->GetHostWindow());
  EXPECT_EQ(host.Handle(), g_backend->GetNotifyWindow().GetHostWindow());
  EXPECT_EQ(S_OK, UnInitRemoteControl());
  EXPECT_TRUE(world.AllReleased());
}

// Arguments that still start: reserved has no effect, and a missing host window only loses keys.
struct InitArguments {
  const char* name;
  bool hostWindow;
  DWORD reserved;
};

class InitArgumentsTest : public ModuleEntryTest, public ::testing::WithParamInterface<InitArguments> {};

TEST_P(InitArgumentsTest, StartWithTheHostWindowAsGiven) {
  Attach();
  const HWND given = GetParam().hostWindow ? host.Handle() : nullptr;
  EXPECT_EQ(S_OK, InitRemoteControl(given, GetParam().reserved));
  EXPECT_EQ(given, g_backend->GetNotifyWindow().GetHostWindow());
  EXPECT_EQ(S_OK, UnInitRemoteControl());
}

INSTANTIATE_TEST_SUITE_P(
    Boundary, InitArgumentsTest,
    ::testing::Values(InitArguments{"ReservedZero", true, 0u}, InitArguments{"ReservedOne", true, 1u},
                      InitArguments{"ReservedAllOnes", true, 0xFFFFFFFFu},
                      InitArguments{"NoHostWindow", false, 0u}),
    [](const ::testing::TestParamInfo<InitArguments>& param) { return std::string(param.param.name); });

// How the first graph goes and the second is built is tested with the graph.
TEST_F(ModuleEntryTest, SecondInitRebuildsForTheLastHostWindow) {
  Attach();
  // The second start takes a graph and a dump filter of its own, so a second pair of doubles is
  // queued.
  world.AddGraph();
  world.AddDump();
  KeyHost other;
  ASSERT_EQ(S_OK, InitRemoteControl(host.Handle(), 0));
  ASSERT_EQ(S_OK, InitRemoteControl(other.Handle(), 0));
  EXPECT_EQ(other.Handle(), g_backend->GetHostWindow());
  EXPECT_EQ(other.Handle(), g_backend->GetNotifyWindow().GetHostWindow());
  EXPECT_EQ(S_OK, UnInitRemoteControl());
}

TEST_F(ModuleEntryTest, UnInitCleansUpAfterAFailedInit) {
  Attach();
  // The first filter goes into the graph and the second is refused, so the start fails half way
  // with references already taken. UnInitRemoteControl has to release those too.
  world.Graph().addFilterResults = {S_OK, VFW_E_DUPLICATE_NAME};
  EXPECT_EQ(VFW_E_DUPLICATE_NAME, InitRemoteControl(host.Handle(), 0));
  EXPECT_EQ(S_OK, UnInitRemoteControl());
  EXPECT_TRUE(world.AllReleased());
  EXPECT_EQ(std::vector<HWND>{}, LibraryWindowsOfThread());
}

// Unloaded while started: the graph manager's last release would wait, under the loader lock,
// for a thread of its own, so nothing of the graph is released by the detach itself; threads of
// their own release it afterwards. The window and its class go.
TEST_F(ModuleEntryTest, DetachOnUnloadReleasesTheGraphLaterAndRetiresTheWindow) {
  Attach();
  ASSERT_EQ(S_OK, InitRemoteControl(host.Handle(), 0));
  const HWND window = g_backend->GetNotifyWindow().GetWindow();
  const auto counts = Counts();
  DoubleLog::Clear();

  // As FreeLibrary calls it: under the loader lock, which the release threads need to start.
  EnterCriticalSection(LoaderLock());
  const BOOL detached = DllMain(module, DLL_PROCESS_DETACH, nullptr);
  const auto countsInside = Counts();
  LeaveCriticalSection(LoaderLock());
  EXPECT_TRUE(detached);
  EXPECT_EQ(counts, countsInside) << "a reference of the graph was released inside FreeLibrary";
  EXPECT_EQ(nullptr, g_backend);
  EXPECT_EQ(nullptr, g_notifyWindow);
  EXPECT_FALSE(IsWindow(window));
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  EXPECT_FALSE(GetClassInfoExA(module, fixed::kWindowClass, &windowClass));

  EXPECT_TRUE(world.AllReleasedWithin(5000));
  EXPECT_FALSE(DoubleLog::Contains("graph: RemoveFilter receiver")) << "the graph is not emptied";
}

TEST_F(ModuleEntryTest, DetachOnUnloadAfterUnInitHasNothingLeft) {
  Attach();
  ASSERT_EQ(S_OK, InitRemoteControl(host.Handle(), 0));
  ASSERT_EQ(S_OK, UnInitRemoteControl());
  EXPECT_TRUE(DllMain(module, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(nullptr, g_backend);
  // Checked without a wait: the stop already released the graph, so the detach has nothing to pass
  // to other threads.
  EXPECT_TRUE(world.AllReleased());
}

TEST_F(ModuleEntryTest, DetachOnUnloadLeavesAWindowOfAnotherThreadInert) {
  Attach();
  HWND window = nullptr;
  const win32::unique_handle started(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  const win32::unique_handle detached(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  LRESULT afterDetach = 0;
  bool toldToClose = false;
  bool goneAtClose = false;
  // The window's thread neither pumps nor returns while the module is unloaded. Without COM
  // there the start fails after making the window, which is all this needs.
  std::thread owner([&] {
    InitRemoteControl(host.Handle(), 0);
    window = g_backend->GetNotifyWindow().GetWindow();
    SetEvent(started.get());
    WaitForSingleObject(detached.get(), 10000);
    afterDetach = SendMessageA(window, WM_QUERYENDSESSION, 0, 0);
    MSG message;
    toldToClose = PeekMessageA(&message, window, WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE;
    if (toldToClose) DispatchMessageA(&message);
    goneAtClose = !IsWindow(window);
    if (!goneAtClose) DestroyWindow(window);
  });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(started.get(), 10000));
  ASSERT_TRUE(IsWindow(window));

  const LONG_PTR procedure = GetWindowLongPtrA(window, GWLP_WNDPROC);
  EXPECT_TRUE(DllMain(module, DLL_PROCESS_DETACH, nullptr));
  EXPECT_TRUE(IsWindow(window)) << "only its own thread can destroy it";
  // The window and the class keep the procedure they had, which lies in no module: once
  // detached it is DefWindowProcA alone.
  EXPECT_EQ(procedure, GetWindowLongPtrA(window, GWLP_WNDPROC));
  EXPECT_EQ(static_cast<ULONG_PTR>(procedure), GetClassLongPtrA(window, GCLP_WNDPROC));
  HMODULE holder = nullptr;
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  reinterpret_cast<LPCWSTR>(procedure), &holder))
      << "a window made later of the class must not reach the unloaded module either";

  SetEvent(detached.get());
  owner.join();
  EXPECT_EQ(TRUE, afterDetach);
  EXPECT_TRUE(toldToClose) << "the owner is told to let the window go";
  EXPECT_TRUE(goneAtClose);
  UnregisterClassA(fixed::kWindowClass, module);
}

// A host whose own hook runs inside a start or a stop, on the calling thread, and calls the
// exports from there.
struct NestedCall {
  const char* name;
  bool duringInit;  // else during UnInitRemoteControl
  bool nestedInit;  // else the nested call is UnInitRemoteControl
};

// A WH_CALLWNDPROC hook sees a sent message before the window procedure does. WM_CREATE therefore
// lands inside a running start and WM_DESTROY inside a running stop, and the nested export call is
// made from there.
class NestedCallTest : public ModuleEntryTest, public ::testing::WithParamInterface<NestedCall> {
 protected:
  static LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    NestedCallTest* self = current;
    const UINT trigger = self->GetParam().duringInit ? WM_CREATE : WM_DESTROY;
    if (code == HC_ACTION && self != nullptr && sent->message == trigger && !self->called) {
      // Set before the nested call, so that a window message sent from within that call cannot set
      // off a third one.
      self->called = true;
      self->nestedResult = self->GetParam().nestedInit ? InitRemoteControl(self->other.Handle(), 0)
                                                       : UnInitRemoteControl();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  // A hook procedure gets no context argument, so the running test is reached through this
  // pointer. It has to be set for as long as the hook is installed.
  static NestedCallTest* current;
  KeyHost other;
  bool called = false;
  HRESULT nestedResult = S_OK;
};

NestedCallTest* NestedCallTest::current = nullptr;

TEST_P(NestedCallTest, IsRefusedAndChangesNothing) {
  Attach();
  // With a second graph on offer, a nested start that was let through would not fail merely for
  // want of one.
  world.AddGraph();
  if (!GetParam().duringInit) {
    ASSERT_EQ(S_OK, InitRemoteControl(host.Handle(), 0));
  }
  current = this;
  // Limited to this thread, whose sends are the only ones of interest. In the stop cases it is
  // installed after the preparing start, so it sees only the stop under test.
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, &NestedCallTest::OnMessage, nullptr,
                                 GetCurrentThreadId());
  ASSERT_NE(nullptr, hook);

  const HRESULT outer = GetParam().duringInit ? InitRemoteControl(host.Handle(), 0) : UnInitRemoteControl();
  UnhookWindowsHookEx(hook);
  current = nullptr;

  ASSERT_TRUE(called);
  EXPECT_EQ(VFW_E_WRONG_STATE, nestedResult);
  EXPECT_EQ(S_OK, outer);
  // The nested start passes the other window, so finding the first one still in place shows that
  // the refused call stored nothing. This holds after a stop as well, which keeps the host window
  // it was given.
  EXPECT_EQ(host.Handle(), g_backend->GetHostWindow());
  EXPECT_EQ(host.Handle(), g_backend->GetNotifyWindow().GetHostWindow());
  if (GetParam().duringInit) {
    EXPECT_EQ(1u, LibraryWindowsOfThread().size());
    EXPECT_EQ(2u, world.Graph(0).Members().size()) << "the outer start builds its graph alone";
    EXPECT_EQ(S_OK, UnInitRemoteControl());
  } else {
    EXPECT_EQ(std::vector<HWND>{}, LibraryWindowsOfThread());
  }
  EXPECT_TRUE(world.AllReleased());
}

INSTANTIATE_TEST_SUITE_P(
    Boundary, NestedCallTest,
    ::testing::Values(NestedCall{"InitDuringInit", true, true}, NestedCall{"UnInitDuringInit", true, false},
                      NestedCall{"InitDuringUnInit", false, true},
                      NestedCall{"UnInitDuringUnInit", false, false}),
    [](const ::testing::TestParamInfo<NestedCall>& param) { return param.param.name; });

TEST_F(ModuleEntryTest, DetachAtProcessExitReleasesNothing) {
  Attach();
  ASSERT_EQ(S_OK, InitRemoteControl(host.Handle(), 0));
  PciRemoteControl* const backend = g_backend;
  // Taken while the graph is running. An equal map after the detach means that no reference was
  // added or dropped on any of the named doubles.
  const auto counts = Counts();
  DoubleLog::Clear();

  EXPECT_TRUE(DllMain(module, DLL_PROCESS_DETACH, kProcessExit));
  EXPECT_EQ(counts, Counts());
  EXPECT_TRUE(DoubleLog::Events().empty());
  // The back end itself is left in place too. TearDown then stops it and detaches with a null
  // argument, as an unload does, so the doubles are still released.
  EXPECT_EQ(backend, g_backend);
}

// A host's DllMain calls the exports: the start is refused at once, the stop abandons the graph
// as an unload does, and the graph is released once the loader lock is free.
TEST_F(ModuleEntryTest, UnderTheLoaderLockInitFailsAtOnceAndUnInitAbandons) {
  Attach();
  ASSERT_EQ(S_OK, InitRemoteControl(host.Handle(), 0));
  const HWND window = g_backend->GetNotifyWindow().GetWindow();
  DoubleLog::Clear();

  // A critical section can be entered again by the thread that owns it, so the exports run on this
  // thread without blocking on it. New threads need this lock before they run their own code,
  // which is why the graph's release has to wait. Results are only stored until the lock is left
  // and are checked afterwards.
  EnterCriticalSection(LoaderLock());
  const ULONGLONG begin = GetTickCount64();
  const HRESULT start = InitRemoteControl(host.Handle(), 0);
  const HRESULT stop = UnInitRemoteControl();
  const ULONGLONG took = GetTickCount64() - begin;
  // Read before the lock is left; afterwards the releasing threads may already have brought the
  // count to 0.
  const bool releasedUnderTheLock = world.Graph().References() == 0;
  LeaveCriticalSection(LoaderLock());

  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_POSSIBLE_DEADLOCK), start);
  EXPECT_EQ(S_OK, stop);
  // A start or stop that waited for another thread would be stuck for as long as the lock is held,
  // so a second is ample for both calls.
  EXPECT_LT(took, 1000u);
  EXPECT_FALSE(releasedUnderTheLock);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(nullptr, g_backend->GetNotifyWindow().GetPropertySet());
  EXPECT_TRUE(world.AllReleasedWithin(5000));
  EXPECT_FALSE(DoubleLog::Contains("graph: RemoveFilter receiver")) << "abandoned, not torn down";
  // With the lock free again, a stop after the abandoned one finds nothing to do and still
  // succeeds.
  EXPECT_EQ(S_OK, UnInitRemoteControl());
}

}  // namespace
