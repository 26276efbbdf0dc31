// SPDX-License-Identifier: MIT
// QuorlinPCIRC.dll driving the world of doubles: a start, one sample buffer from the dump
// filter, the key at the host window, and a stop that leaves nothing referenced.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "capture_world.h"
#include "library_window.h"
#include "test_host.h"
#include "loaded_library.h"
#include "pulse_encoder.h"
#include "register_request.h"

namespace {

// The dump filter's notification of one sample buffer, as its delivery thread sends it.
void SendSamples(HWND window, const PulseBuffer& samples) {
  SendMessageA(window, static_cast<UINT>(kWorldNotifyMessage), reinterpret_cast<WPARAM>(samples.data()),
               static_cast<LPARAM>(samples.size()));
}

// The request block that starts at the property data.
RegisterRequest BlockAt(const BYTE* data) {
  RegisterRequest block{};
  std::memcpy(block.bytes.data(), data, block.bytes.size());
  return block;
}

TEST(DllCapture, DeliversKeysFromTheDumpFilterToTheHostWindow) {
  ComApartment apartment;
  DoubleLog::Clear();
  CaptureWorld world;
  // A receiver whose registers read back what was last written to them.
  std::map<DWORD, DWORD> registers = {{0xE0, 0x00000178}, {0x2C, 0x10}};
  int requests = 0;
  world.receiver.propertyRequest = [&](bool set, REFGUID, DWORD, BYTE*, DWORD, BYTE* data, DWORD) {
    ++requests;
    const RegisterRequest block = BlockAt(data);
    const DWORD reg = block.Word(kRequestRegisterOffset);
    if (set) {
      registers[reg] = block.Word(kRequestValueOffset);
    } else {
      std::memcpy(data + kRequestResultOffset, &registers[reg], sizeof(DWORD));
    }
    return S_OK;
  };
  world.Register();
  KeyHost host;
  {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    ASSERT_EQ(S_OK, library.Init(host.Handle(), 0));
    ASSERT_EQ(1u, world.Dump().notifyWindows.size());
    const HWND window = world.Dump().notifyWindows[0];

    const PulseBuffer samples = EncodePulseCode(0x11223344);
    SendSamples(window, samples);
    EXPECT_EQ(std::vector<LPARAM>{0x33}, TakeKeys(host));
    EXPECT_EQ(5, requests);
    EXPECT_EQ(0x00000178u, registers[0xE0]);
    EXPECT_EQ(0x14u, registers[0x2C]);

    EXPECT_EQ(S_OK, library.UnInit());
    EXPECT_FALSE(IsWindow(window));
  }
  world.Unregister();
  EXPECT_TRUE(world.AllReleased());
}

// After a first round has loaded what stays loaded, further rounds hold nothing more.
TEST(DllCapture, StartStopRoundsLeaveNoHandleOrWindowBehind) {
  constexpr int kRounds = 20;
  ComApartment apartment;
  DoubleLog::Clear();
  CaptureWorld world;
  for (int round = 1; round < kRounds + 1; ++round) {
    world.AddGraph();
    world.AddDump();
  }
  world.Register();
  KeyHost host;
  LoadedLibrary library;
  ASSERT_TRUE(library.Loaded());
  ASSERT_EQ(S_OK, library.Init(host.Handle(), 0));
  ASSERT_EQ(S_OK, library.UnInit());

  DWORD handlesBefore = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &handlesBefore));
  const DWORD userObjectsBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  for (int round = 1; round < kRounds + 1; ++round) {
    ASSERT_EQ(S_OK, library.Init(host.Handle(), 0)) << "round " << round;
    ASSERT_EQ(S_OK, library.UnInit()) << "round " << round;
  }
  DWORD handlesAfter = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &handlesAfter));
  EXPECT_EQ(handlesBefore, handlesAfter);
  EXPECT_EQ(userObjectsBefore, GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
  EXPECT_EQ(std::vector<HWND>{}, LibraryWindowsOfThread());

  library.Free();
  world.Unregister();
  EXPECT_TRUE(world.AllReleased());
}

// Each load of the library in the process takes the hidden window's procedure from the one page
// of stubs that the first load made: reloads neither make pages of their own nor leave any.
TEST(DllCapture, LoadsAfterTheFirstUseTheProcesssPageOfStubs) {
  ComApartment apartment;
  DoubleLog::Clear();
  CaptureWorld world;
  constexpr int kLoads = 3;
  for (int load = 1; load < kLoads; ++load) {
    world.AddGraph();
    world.AddDump();
  }
  world.receiver.propertyRequest = [](bool, REFGUID, DWORD, BYTE*, DWORD, BYTE*, DWORD) { return S_OK; };
  world.Register();
  KeyHost host;
  std::vector<void*> pages;
  for (int load = 0; load < kLoads; ++load) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    ASSERT_EQ(S_OK, library.Init(host.Handle(), 0));
    const HWND window = world.Dump(static_cast<size_t>(load)).notifyWindows.at(0);
    MEMORY_BASIC_INFORMATION region = {};
    ASSERT_EQ(sizeof(region), VirtualQuery(reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_WNDPROC)),
                                           &region, sizeof(region)));
    pages.push_back(region.AllocationBase);
    EXPECT_EQ(S_OK, library.UnInit());
  }
  EXPECT_EQ(std::vector<void*>(kLoads, pages[0]), pages);
  world.Unregister();
  EXPECT_TRUE(world.AllReleased());
}

// A receiver whose register read blocks for 3 s while another thread unloads the library: the
// unload's wait for the thread inside runs out, and the image stays mapped for it. When the read
// returns, that thread completes its re-arm in the library's code and leaves through it; a
// later load of the same image starts and delivers keys. Runs alone: the image stays in the
// process.
TEST(DllPinned, UnloadWhileAReadBlocksLeavesTheImageMappedForTheThreadInside) {
  ComApartment apartment;
  DoubleLog::Clear();
  CaptureWorld world;
  world.AddGraph();
  world.AddDump();
  const win32::unique_handle inRead(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> requests{0};
  std::atomic<bool> blockNextRead{true};
  LARGE_INTEGER readReturned = {};
  world.receiver.propertyRequest = [&](bool set, REFGUID, DWORD, BYTE*, DWORD, BYTE*, DWORD) {
    ++requests;
    if (!set && blockNextRead.exchange(false)) {
      SetEvent(inRead.get());
      Sleep(3000);
      QueryPerformanceCounter(&readReturned);
    }
    return S_OK;
  };
  world.Register();
  KeyHost host;

  LoadedLibrary library;
  ASSERT_TRUE(library.Loaded());
  ASSERT_EQ(S_OK, library.Init(host.Handle(), 0));
  ASSERT_EQ(1u, world.Dump().notifyWindows.size());
  const HWND window = world.Dump().notifyWindows[0];
  const HMODULE image = library.Module();

  LARGE_INTEGER unloaded = {};
  std::thread unloader([&] {
    if (WaitForSingleObject(inRead.get(), 10000) != WAIT_OBJECT_0) return;
    library.Free();
    QueryPerformanceCounter(&unloaded);
  });
  const PulseBuffer samples = EncodePulseCode(0x11223344);
  SendSamples(window, samples);
  unloader.join();

  ASSERT_NE(0, unloaded.QuadPart) << "the read never began";
  EXPECT_LT(unloaded.QuadPart, readReturned.QuadPart) << "FreeLibrary waited for the read";
  EXPECT_EQ(5, requests.load()) << "the re-arm did not complete in the image after the read returned";
  EXPECT_EQ(image, GetModuleHandleW(L"QuorlinPCIRC.dll")) << "the image was unloaded under the thread";
  MEMORY_BASIC_INFORMATION region = {};
  ASSERT_EQ(sizeof(region), VirtualQuery(image, &region, sizeof(region)));
  EXPECT_EQ(static_cast<DWORD>(MEM_IMAGE), region.Type);
  EXPECT_EQ(std::vector<LPARAM>{}, TakeKeys(host)) << "a key after the unload";
  // The window was told to go at its owner's next message.
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  EXPECT_FALSE(IsWindow(window));

  {
    LoadedLibrary again;
    ASSERT_TRUE(again.Loaded());
    ASSERT_EQ(S_OK, again.Init(host.Handle(), 0));
    ASSERT_EQ(2u, world.Dump(1).notifyWindows.size() + world.Dump(0).notifyWindows.size());
    const HWND second = world.Dump(1).notifyWindows.at(0);
    SendSamples(second, samples);
    EXPECT_EQ(std::vector<LPARAM>{0x33}, TakeKeys(host)) << "a start in the pinned image";
    EXPECT_EQ(S_OK, again.UnInit());
  }
  world.Unregister();
  EXPECT_TRUE(world.AllReleasedWithin(5000));
}

}  // namespace
