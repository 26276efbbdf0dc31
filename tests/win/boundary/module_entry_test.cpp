// The module entry and the exports, called as the loader and a host would, in this process.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "boundary/backend.h"
#include "boundary/module_entry.h"
#include "capture_world.h"
#include "host_support.h"
#include "module_handle.h"

namespace {

// As the loader passes it at a detach during process exit.
LPVOID const kProcessExit = reinterpret_cast<LPVOID>(static_cast<INT_PTR>(1));

class ModuleEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DoubleLog::Clear();
    world.Register();
  }
  void TearDown() override {
    if (g_backend != nullptr) {
      UnInitRemoteControl();
      DllMain(module, DLL_PROCESS_DETACH, nullptr);
    }
    world.Unregister();
    EXPECT_TRUE(world.AllReleased());
  }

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
  HostWindow host;
};

TEST_F(ModuleEntryTest, AttachMakesTheBackEndButNoWindowAndNoObject) {
  g_module = nullptr;
  Attach();
  EXPECT_EQ(module, g_module);
  ASSERT_NE(nullptr, g_backend);
  EXPECT_EQ(&g_backend->GetNotifyWindow(), g_notifyWindow);
  EXPECT_EQ(std::vector<HWND>{}, NotifyWindowsOfThread());
  EXPECT_TRUE(DoubleLog::Events().empty());

  EXPECT_TRUE(DllMain(module, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(nullptr, g_backend);
  EXPECT_EQ(nullptr, g_notifyWindow);
}

TEST_F(ModuleEntryTest, ThreadNotificationsChangeNothing) {
  Attach();
  PciRemoteControl* const backend = g_backend;
  EXPECT_TRUE(DllMain(module, DLL_THREAD_ATTACH, nullptr));
  EXPECT_TRUE(DllMain(module, DLL_THREAD_DETACH, nullptr));
  EXPECT_EQ(backend, g_backend);
}

TEST_F(ModuleEntryTest, ExportsWithoutBackEndAnswerEPointer) {
  ASSERT_EQ(nullptr, g_backend);
  EXPECT_EQ(E_POINTER, InitRemoteControl(host.Get(), 0));
  EXPECT_EQ(E_POINTER, UnInitRemoteControl());
  EXPECT_TRUE(DoubleLog::Events().empty());
}

TEST_F(ModuleEntryTest, UnInitBeforeInitSucceeds) {
  Attach();
  EXPECT_EQ(S_OK, UnInitRemoteControl());
  EXPECT_TRUE(DoubleLog::Events().empty());
}

TEST_F(ModuleEntryTest, InitGivesTheHostWindowToBothAndReturnsTheBuild) {
  Attach();
  world.Control().runResult = S_FALSE;
  EXPECT_EQ(S_FALSE, InitRemoteControl(host.Get(), 0));
  EXPECT_EQ(host.Get(), g_backend->GetHostWindow());
  EXPECT_EQ(host.Get(), g_backend->GetNotifyWindow().GetHostWindow());
  EXPECT_EQ(S_OK, UnInitRemoteControl());
  EXPECT_TRUE(world.AllReleased());
}

class ReservedTest : public ModuleEntryTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(ReservedTest, HasNoEffect) {
  Attach();
  EXPECT_EQ(S_OK, InitRemoteControl(host.Get(), GetParam()));
  EXPECT_EQ(host.Get(), g_backend->GetNotifyWindow().GetHostWindow());
  EXPECT_EQ(S_OK, UnInitRemoteControl());
}

INSTANTIATE_TEST_SUITE_P(Boundary, ReservedTest, ::testing::Values(0u, 1u, 0xFFFFFFFFu));

TEST_F(ModuleEntryTest, InitWithoutHostWindowStillStarts) {
  Attach();
  EXPECT_EQ(S_OK, InitRemoteControl(nullptr, 0));
  EXPECT_EQ(nullptr, g_backend->GetNotifyWindow().GetHostWindow());
  EXPECT_EQ(S_OK, UnInitRemoteControl());
}

TEST_F(ModuleEntryTest, SecondInitRebuildsForTheLastHostWindow) {
  Attach();
  world.AddGraph();
  world.AddDump();
  HostWindow other;
  ASSERT_EQ(S_OK, InitRemoteControl(host.Get(), 0));
  ASSERT_EQ(S_OK, InitRemoteControl(other.Get(), 0));
  EXPECT_EQ(other.Get(), g_backend->GetHostWindow());
  EXPECT_EQ(other.Get(), g_backend->GetNotifyWindow().GetHostWindow());
  EXPECT_TRUE(CaptureWorld::Released(world.Graph(0)));
  EXPECT_EQ(2u, world.Graph(1).Members().size());
  EXPECT_EQ(S_OK, UnInitRemoteControl());
}

TEST_F(ModuleEntryTest, UnInitCleansUpAfterAFailedInit) {
  Attach();
  world.Graph().addFilterResults = {S_OK, VFW_E_DUPLICATE_NAME};
  EXPECT_EQ(VFW_E_DUPLICATE_NAME, InitRemoteControl(host.Get(), 0));
  EXPECT_EQ(S_OK, UnInitRemoteControl());
  EXPECT_TRUE(world.AllReleased());
  EXPECT_EQ(std::vector<HWND>{}, NotifyWindowsOfThread());
}

TEST_F(ModuleEntryTest, DetachOnUnloadDestroysTheBackEndAndReleasesTheGraph) {
  Attach();
  ASSERT_EQ(S_OK, InitRemoteControl(host.Get(), 0));
  const HWND window = g_backend->GetNotifyWindow().GetWindow();

  EXPECT_TRUE(DllMain(module, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(nullptr, g_backend);
  EXPECT_EQ(nullptr, g_notifyWindow);
  EXPECT_TRUE(world.AllReleased());
  // Only UnInitRemoteControl destroys the window.
  EXPECT_TRUE(IsWindow(window));
  DestroyWindow(window);
}

TEST_F(ModuleEntryTest, DetachAtProcessExitReleasesNothing) {
  Attach();
  ASSERT_EQ(S_OK, InitRemoteControl(host.Get(), 0));
  PciRemoteControl* const backend = g_backend;
  const auto counts = Counts();
  DoubleLog::Clear();

  EXPECT_TRUE(DllMain(module, DLL_PROCESS_DETACH, kProcessExit));
  EXPECT_EQ(counts, Counts());
  EXPECT_TRUE(DoubleLog::Events().empty());
  EXPECT_EQ(backend, g_backend);
}

}  // namespace
