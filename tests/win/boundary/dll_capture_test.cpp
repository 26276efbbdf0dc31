// SPDX-License-Identifier: MIT
// QuorlinPCIRC.dll driving the world of doubles: a start, one sample buffer from the dump
// filter, the key at the host window, and a stop that leaves nothing referenced.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "capture_world.h"
#include "library_window.h"
#include "test_host.h"
#include "loaded_library.h"
#include "pulse_encoder.h"
#include "register_request.h"

namespace {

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
    SendMessageA(window, static_cast<UINT>(kWorldNotifyMessage), reinterpret_cast<WPARAM>(samples.data()),
                 static_cast<LPARAM>(samples.size()));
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

}  // namespace
