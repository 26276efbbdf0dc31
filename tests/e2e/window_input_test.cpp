// SPDX-License-Identifier: MIT
// Notifications at the library's hidden window that no dump filter sends: bad sample pointers
// and counts, and messages after the library stopped or after its window was destroyed. None
// may crash the host or post a key.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "expected_samples.h"
#include "guarded_buffer.h"
#include "key_host.h"
#include "library_window.h"
#include "remote_control_dll.h"
#include "simulator_script.h"
#include "unique_apartment.h"
#include "test_waits.h"

namespace {

constexpr uint32_t kCode = 0xA55A3CC3;


class WindowInput : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(com_.result());
    ASSERT_TRUE(library_.Loaded());
    notifyMessage_ = DumpFilterMessage(host_.Handle());
    ASSERT_NE(notifyMessage_, 0u) << "the dump filter reports under no message";
  }

  // Starts the library on a graph that delivers nothing by itself, and finds its window.
  void Start() {
    HRESULT result = library_.Init(host_.Handle(), 0);
    ASSERT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;
    libraryWindow_ = LibraryWindow();
    ASSERT_NE(libraryWindow_, nullptr) << "no window of class " << kLibraryWindowClass;
  }

  // Delivers a notification as the dump filter would, then takes what was posted.
  void Notify(HWND window, WPARAM samples, LPARAM length) {
    SendMessageA(window, notifyMessage_, samples, length);
    host_.Mark();
    ASSERT_TRUE(host_.PumpUntilMarked(kPerBufferMs));
  }

  win32::unique_apartment com_{COINIT_APARTMENTTHREADED};
  KeyHost host_;
  RemoteControlDll library_;
  SimulatorScript silence_{WaitLine(20000)};
  UINT notifyMessage_ = 0;
  HWND libraryWindow_ = nullptr;
  GuardedBuffer code_{CodeSamples(kCode)};
};

// Shows that the message number and the window are the right ones for the cases below.
TEST_F(WindowInput, AGoodNotificationPostsItsKey) {
  Start();
  ASSERT_NE(code_.Data(), nullptr);
  Notify(libraryWindow_, reinterpret_cast<WPARAM>(code_.Data()), 40);
  EXPECT_EQ(host_.Keys(), (std::vector<uint8_t>{CodeKey(kCode)}));
  EXPECT_EQ(library_.UnInit(), S_OK);
}

struct BadNotification {
  const char* name;
  bool nullSamples;
  LPARAM length;
};

class BadNotifications : public WindowInput, public testing::WithParamInterface<BadNotification> {};

TEST_P(BadNotifications, PostNoKey) {
  Start();
  ASSERT_NE(code_.Data(), nullptr);
  // The bytes are a whole code, so only the bad argument stands between them and a key.
  const uint8_t* samples = GetParam().nullSamples ? nullptr : code_.Data();
  Notify(libraryWindow_, reinterpret_cast<WPARAM>(samples), GetParam().length);
  EXPECT_TRUE(host_.Keys().empty());

  // The library is unharmed: a good notification after it still posts its key.
  Notify(libraryWindow_, reinterpret_cast<WPARAM>(code_.Data()), 40);
  EXPECT_EQ(host_.Keys(), (std::vector<uint8_t>{CodeKey(kCode)}));
  EXPECT_EQ(library_.UnInit(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, BadNotifications,
    testing::Values(BadNotification{"NullSamples", true, 40},
                    BadNotification{"NullSamplesMinusOne", true, -1},
                    BadNotification{"LengthZero", false, 0},
                    BadNotification{"LengthMinusOne", false, -1},
                    BadNotification{"LengthLongMax", false, 0x7FFFFFFF},
                    BadNotification{"LengthOneLong", false, 41},
                    BadNotification{"LengthOneShort", false, 39}),
    [](const testing::TestParamInfo<BadNotification>& test) { return std::string(test.param.name); });

TEST_F(WindowInput, AfterUnInitNothingIsPosted) {
  Start();
  ASSERT_EQ(library_.UnInit(), S_OK);
  EXPECT_FALSE(IsWindow(libraryWindow_)) << "UnInitRemoteControl destroys the hidden window";
  Notify(libraryWindow_, reinterpret_cast<WPARAM>(code_.Data()), 40);
  EXPECT_TRUE(host_.Keys().empty());

  // A window of the library's class still reaches its window procedure, which must not use the
  // receiver it has released.
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  if (!GetClassInfoExA(library_.Module(), kLibraryWindowClass, &windowClass)) {
    std::printf("  the window class is gone after UnInitRemoteControl\n");
    return;
  }
  HWND stray = CreateWindowExA(0, kLibraryWindowClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                               nullptr, library_.Module(), nullptr);
  ASSERT_NE(stray, nullptr);
  Notify(stray, reinterpret_cast<WPARAM>(code_.Data()), 40);
  EXPECT_TRUE(host_.Keys().empty());
  DestroyWindow(stray);
}

TEST_F(WindowInput, ADestroyedWindowTakesNothingAndTheLibraryRecovers) {
  Start();
  ASSERT_TRUE(DestroyWindow(libraryWindow_));
  Notify(libraryWindow_, reinterpret_cast<WPARAM>(code_.Data()), 40);
  EXPECT_TRUE(host_.Keys().empty());
  EXPECT_EQ(library_.UnInit(), S_OK);

  SimulatorScript script(CodeLine(0x00FF42BD));
  HRESULT result = library_.Init(host_.Handle(), 0);
  ASSERT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;
  host_.PumpUntilKeys(1, kStartMs + kPerBufferMs);
  EXPECT_EQ(host_.Keys(), (std::vector<uint8_t>{0x42}));
  EXPECT_EQ(library_.UnInit(), S_OK);
}

}  // namespace
