// SPDX-License-Identifier: MIT
#include "notify_window.h"

#include <QuorlinPCIRC.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fixed_interface.h"
#include "pulse_encoder.h"
#include "library_window.h"
#include "test_host.h"
#include "recording_property_set.h"

// The module entry's, which this program does not link.
HINSTANCE g_module = nullptr;

namespace {

constexpr UINT kNotification = WM_APP + 0x21;
// The host's message number, as hosts compiled against the header know it.
static_assert(WM_REMOTE_KEY == fixed::kKeyMessage, "WM_REMOTE_KEY");

using Keys = std::vector<LPARAM>;

class NotifyWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    g_module = GetModuleHandleA(nullptr);
    ASSERT_EQ(g_notifyWindow, &notify);
    ASSERT_TRUE(notify.CreateNotifyWindow());
    notify.SetHostWindow(host.Handle());
    notify.SetPropertySet(&device);
    device.registers[0xE0] = 0x78;
  }
  void TearDown() override {
    notify.DestroyNotifyWindow();
    EXPECT_EQ(LibraryWindowsOfThread(), std::vector<HWND>{});
    EXPECT_EQ(device.refs, 1);
  }

  LRESULT Notify(const void* samples, LPARAM length) {
    return SendMessageA(notify.GetWindow(), kNotification, reinterpret_cast<WPARAM>(samples), length);
  }

  KeyHost host;
  RecordingPropertySet device;
  NotifyWindow notify;
};

TEST_F(NotifyWindowTest, RegistersTheClassAsTheHostExpects) {
  WNDCLASSEXA info = {};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetClassInfoExA(g_module, fixed::kWindowClass, &info));
  EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(info.lpfnWndProc, NotifyWindow::ClassProcedure());
  EXPECT_EQ(info.cbClsExtra, 0);
  EXPECT_EQ(info.cbWndExtra, 0);
  EXPECT_EQ(info.hInstance, g_module);
  EXPECT_EQ(info.hIcon, nullptr);
  EXPECT_EQ(info.hCursor, LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  EXPECT_EQ(info.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(6)));
  EXPECT_EQ(info.lpszMenuName, nullptr);
}

TEST_F(NotifyWindowTest, WindowIsHiddenTopLevelAndOwnedByThisThread) {
  const HWND window = notify.GetWindow();
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(GetParent(window), nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)) & WS_OVERLAPPEDWINDOW,
            static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(GetWindowTextLengthA(window), 0);
}

TEST_F(NotifyWindowTest, NotificationReArmsThenPostsTheKey) {
  notify.SetNotifyMessage(kNotification);
  const PulseBuffer samples = EncodePulseCode(0xA55A3CC3u);

  Notify(samples.data(), kPulseBufferBytes);

  EXPECT_EQ(device.requests.size(), 5u);
  EXPECT_EQ(device.WrittenValues(0xE0), (std::vector<DWORD>{0x68, 0x78}));
  EXPECT_EQ(TakeKeys(host), (Keys{0x3C}));
}

TEST_F(NotifyWindowTest, NotificationSentFromAnotherThreadIsHandledOnTheWindowThread) {
  notify.SetNotifyMessage(kNotification);
  const PulseBuffer samples = EncodePulseCode(0x0000C500u);
  const HWND window = notify.GetWindow();

  // The dump filter's delivery runs on a thread of its own; the window's thread pumps meanwhile.
  const win32::unique_handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  const HANDLE waitFor[] = {done.get()};
  std::thread sender([&] {
    SendMessageA(window, kNotification, reinterpret_cast<WPARAM>(samples.data()), kPulseBufferBytes);
    SetEvent(done.get());
  });
  while (MsgWaitForMultipleObjects(1, waitFor, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE)) {
      if (WaitForSingleObject(done.get(), 0) == WAIT_OBJECT_0) break;
    }
  }
  sender.join();

  EXPECT_EQ(device.requests.size(), 5u);
  EXPECT_EQ(TakeKeys(host), (Keys{0xC5}));
}

TEST_F(NotifyWindowTest, EachBufferGivesOneKeyInOrder) {
  notify.SetNotifyMessage(kNotification);
  for (uint32_t code : {0x00001100u, 0x0000FF00u, 0x00000000u, 0xFFFF00FFu}) {
    const PulseBuffer samples = EncodePulseCode(code);
    Notify(samples.data(), kPulseBufferBytes);
  }
  EXPECT_EQ(TakeKeys(host), (Keys{0x11, 0xFF, 0x00, 0x00}));
}

// Where a notification's wParam points.
enum class SamplesAt { kBuffer, kNull, kForeignAddress };

// 2^32 + 40 where LPARAM is 64-bit; -1 where it is not.
const LPARAM kCountBeyondLong =
    sizeof(LPARAM) > 4 ? static_cast<LPARAM>((static_cast<long long>(1) << 32) + 40) : static_cast<LPARAM>(-1);

struct NoKeyCase {
  const char* name;
  SamplesAt samplesAt;
  LPARAM length;
  uint32_t code;
};

class NotificationWithoutKeyTest : public NotifyWindowTest,
                                   public testing::WithParamInterface<NoKeyCase> {};

TEST_P(NotificationWithoutKeyTest, StillReArmsButPostsNothing) {
  notify.SetNotifyMessage(kNotification);
  // Room for any length the case names, so only the length decides.
  std::vector<uint8_t> bytes(128, 0);
  const PulseBuffer samples = EncodePulseCode(GetParam().code);
  std::copy(samples.begin(), samples.end(), bytes.begin());
  const void* at = bytes.data();
  if (GetParam().samplesAt == SamplesAt::kNull) at = nullptr;
  // Any thread or process can send the message number; this address is no buffer of ours.
  if (GetParam().samplesAt == SamplesAt::kForeignAddress) {
    at = reinterpret_cast<const void*>(static_cast<INT_PTR>(0x10));
  }

  Notify(at, GetParam().length);

  EXPECT_EQ(device.requests.size(), 5u) << "the full re-arm runs for every notification";
  EXPECT_EQ(TakeKeys(host), Keys{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotificationWithoutKeyTest,
    // A few wrong lengths and one buffer without a code stand for the decoder's tables; the
    // count that does not fit a LONG is the window's own: it must not wrap to 40.
    testing::Values(NoKeyCase{"LengthThirtyNine", SamplesAt::kBuffer, 39, 0x1234},
                    NoKeyCase{"LengthOne", SamplesAt::kBuffer, 1, 0x1234},
                    NoKeyCase{"LengthEighty", SamplesAt::kBuffer, 80, 0x1234},
                    NoKeyCase{"CountBeyondLong", SamplesAt::kBuffer, kCountBeyondLong, 0x1234},
                    NoKeyCase{"NullSamples", SamplesAt::kNull, 40, 0x1234},
                    NoKeyCase{"UnreadableSamples", SamplesAt::kForeignAddress, 40, 0x1234},
                    NoKeyCase{"AllOnesCode", SamplesAt::kBuffer, 40, 0xFFFFFFFFu}),
    [](const testing::TestParamInfo<NoKeyCase>& param) { return param.param.name; });

// A message that is no notification: neither re-arms nor posts.
struct NotNotificationCase {
  const char* name;
  UINT notifyMessage;
  UINT message;
};

class NotNotificationTest : public NotifyWindowTest,
                            public testing::WithParamInterface<NotNotificationCase> {};

TEST_P(NotNotificationTest, NeitherReArmsNorPosts) {
  notify.SetNotifyMessage(GetParam().notifyMessage);
  const PulseBuffer samples = EncodePulseCode(0x00004200u);
  SendMessageA(notify.GetWindow(), GetParam().message, reinterpret_cast<WPARAM>(samples.data()), 40);
  EXPECT_TRUE(device.requests.empty());
  EXPECT_EQ(TakeKeys(host), Keys{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotNotificationTest,
    testing::Values(NotNotificationCase{"ZeroWhileUnset", 0, 0},
                    NotNotificationCase{"NumberWhileUnset", 0, kNotification},
                    NotNotificationCase{"NumberBelow", kNotification, kNotification - 1},
                    NotNotificationCase{"NumberAbove", kNotification, kNotification + 1},
                    NotNotificationCase{"RemoteKey", kNotification, WM_REMOTE_KEY}),
    [](const testing::TestParamInfo<NotNotificationCase>& param) { return param.param.name; });

TEST_F(NotifyWindowTest, ForgottenReceiverMakesLateNotificationsInert) {
  notify.SetNotifyMessage(kNotification);
  notify.ForgetReceiver();
  EXPECT_EQ(notify.GetPropertySet(), nullptr);
  EXPECT_EQ(notify.GetNotifyMessage(), 0u);

  // A released dump filter's buffer: must not be read.
  Notify(reinterpret_cast<const void*>(static_cast<INT_PTR>(0x10)), kPulseBufferBytes);
  EXPECT_TRUE(device.requests.empty());
  EXPECT_EQ(TakeKeys(host), Keys{});
}

TEST_F(NotifyWindowTest, NoHostWindowDropsTheKeySilently) {
  notify.SetNotifyMessage(kNotification);
  notify.SetHostWindow(nullptr);
  const PulseBuffer samples = EncodePulseCode(0x00007700u);
  Notify(samples.data(), kPulseBufferBytes);
  EXPECT_EQ(device.requests.size(), 5u);
  EXPECT_EQ(TakeKeys(host), Keys{});
}

struct ReturnCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class ReturnValueTest : public NotifyWindowTest, public testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnValueTest, IsWhatDefWindowProcReturns) {
  const ReturnCase& c = GetParam();
  const HWND window = notify.GetWindow();
  const LRESULT expected = DefWindowProcA(window, c.message, c.wParam, c.lParam);
  EXPECT_EQ(SendMessageA(window, c.message, c.wParam, c.lParam), expected);
  EXPECT_EQ(CallWindowProcA(NotifyWindow::ClassProcedure(), window, c.message, c.wParam, c.lParam), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReturnValueTest,
    testing::Values(ReturnCase{"QueryEndSession", WM_QUERYENDSESSION, 0, 0},
                    ReturnCase{"GetTextLength", WM_GETTEXTLENGTH, 0, 0},
                    ReturnCase{"PrivateMessage", WM_APP + 7, 1, 2},
                    ReturnCase{"NcHitTestOutside", WM_NCHITTEST, 0, MAKELPARAM(30000, 30000)},
                    ReturnCase{"SetCursor", WM_SETCURSOR, 0, 0}),
    [](const testing::TestParamInfo<ReturnCase>& param) { return param.param.name; });

TEST_F(NotifyWindowTest, NotificationReturnsWhatDefWindowProcReturns) {
  // A notify message that DefWindowProcA answers with a non-zero result.
  notify.SetNotifyMessage(WM_QUERYENDSESSION);
  const PulseBuffer samples = EncodePulseCode(0x00001200u);
  const LRESULT result = SendMessageA(notify.GetWindow(), WM_QUERYENDSESSION,
                                      reinterpret_cast<WPARAM>(samples.data()), kPulseBufferBytes);
  EXPECT_EQ(result, DefWindowProcA(notify.GetWindow(), WM_QUERYENDSESSION, 0, 0));
  EXPECT_NE(result, 0);
  EXPECT_EQ(device.requests.size(), 5u);
  EXPECT_EQ(TakeKeys(host), (Keys{0x12}));
}

TEST_F(NotifyWindowTest, DestroyForgetsTheHandleSoASecondDestroyTouchesNothing) {
  const HWND first = notify.GetWindow();
  notify.DestroyNotifyWindow();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(notify.GetWindow(), nullptr);

  // Whatever window now holds a handle value, a second destroy must leave it alone.
  KeyHost bystander;
  notify.DestroyNotifyWindow();
  EXPECT_TRUE(IsWindow(bystander.Handle()));
  EXPECT_TRUE(IsWindow(host.Handle()));
}

// Pumps this thread's messages until the window is gone; false after 5 s.
bool PumpUntilGone(HWND window) {
  const ULONGLONG end = GetTickCount64() + 5000;
  while (IsWindow(window) && GetTickCount64() < end) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(1);
  }
  return !IsWindow(window);
}

TEST_F(NotifyWindowTest, DestroyFromAnotherThreadLeavesItToTheOwnerAndForgetsItWhenGone) {
  const HWND window = notify.GetWindow();
  std::thread([&] { notify.DestroyNotifyWindow(); }).join();
  // Only the owner can destroy it: until this thread takes a message it stays, and stays known,
  // so that nothing can lose track of a live window.
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(notify.GetWindow(), window);
  // The request is the library's own registered message: a host loop that closes itself at any
  // WM_CLOSE must not see one.
  MSG queued = {};
  ASSERT_TRUE(PeekMessageA(&queued, window, 0, 0, PM_NOREMOVE));
  EXPECT_NE(queued.message, static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(queued.message, NotifyWindow::StopMessage());
  EXPECT_GE(queued.message, 0xC000u) << "a registered message";

  EXPECT_TRUE(PumpUntilGone(window));
  EXPECT_EQ(notify.GetWindow(), nullptr);
}

TEST_F(NotifyWindowTest, CreatingAgainFromAnotherThreadLeavesTheOldWindowToItsOwner) {
  const HWND first = notify.GetWindow();
  HWND second = nullptr;
  const win32::unique_handle created(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  const win32::unique_handle finish(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::thread other([&] {
    notify.CreateNotifyWindow();
    second = notify.GetWindow();
    SetEvent(created.get());
    WaitForSingleObject(finish.get(), 10000);
    notify.DestroyNotifyWindow();
  });
  ASSERT_EQ(WaitForSingleObject(created.get(), 10000), WAIT_OBJECT_0);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);

  // The old window goes at this thread's next message and must not take the new one's place.
  EXPECT_TRUE(PumpUntilGone(first));
  EXPECT_EQ(notify.GetWindow(), second);
  EXPECT_TRUE(IsWindow(second));

  SetEvent(finish.get());
  other.join();
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(notify.GetWindow(), nullptr);
}

TEST_F(NotifyWindowTest, NotificationToAnotherWindowOfTheClassIsIgnored) {
  notify.SetNotifyMessage(kNotification);
  const HWND stranger = CreateWindowExA(0, fixed::kWindowClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                                        nullptr, nullptr, g_module, nullptr);
  ASSERT_NE(stranger, nullptr);
  const PulseBuffer samples = EncodePulseCode(0x00004200u);
  SendMessageA(stranger, kNotification, reinterpret_cast<WPARAM>(samples.data()), kPulseBufferBytes);
  DestroyWindow(stranger);

  EXPECT_TRUE(device.requests.empty());
  EXPECT_EQ(TakeKeys(host), Keys{});
  EXPECT_EQ(notify.GetWindow() != nullptr, true) << "a stranger's end is not this window's";
}

TEST_F(NotifyWindowTest, CreatingAgainReplacesTheWindowWithoutOrphan) {
  const HWND first = notify.GetWindow();
  ASSERT_TRUE(notify.CreateNotifyWindow());
  EXPECT_NE(notify.GetWindow(), nullptr);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(LibraryWindowsOfThread().size(), 1u);
}

TEST_F(NotifyWindowTest, WmCloseFromAnyoneStillDestroysTheWindow) {
  const HWND window = notify.GetWindow();
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(notify.GetWindow(), nullptr);
}

// The receiver double, which also tells when the re-arm has cleared the arm bit: the window's
// owner is then in the pause.
class PausingPropertySet : public RecordingPropertySet {
 public:
  STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID property,
                   DWORD propertyLength) override {
    const HRESULT result = RecordingPropertySet::Set(set, id, instance, instanceLength, property, propertyLength);
    SetEvent(inPause_.get());
    return result;
  }
  HANDLE InPause() const { return inPause_.get(); }

 private:
  win32::unique_handle inPause_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
};

class NotificationInThePauseTest : public NotifyWindowTest {
 protected:
  void SetUp() override {
    NotifyWindowTest::SetUp();
    pausing.registers[0xE0] = 0x78;
    notify.SetPropertySet(&pausing);
    notify.SetNotifyMessage(kNotification);
  }
  void TearDown() override {
    notify.SetPropertySet(&device);
    NotifyWindowTest::TearDown();
    EXPECT_EQ(pausing.refs, 1) << "the reference taken for the re-arm is given back";
  }

  // Sends one notification on this thread while `meanwhile` runs on another one once the owner is
  // in the pause.
  template <typename Meanwhile>
  void NotifyWhile(Meanwhile meanwhile) {
    const PulseBuffer samples = EncodePulseCode(0x00004200u);
    std::thread other([&] {
      if (WaitForSingleObject(pausing.InPause(), 10000) == WAIT_OBJECT_0) meanwhile();
    });
    Notify(samples.data(), kPulseBufferBytes);
    other.join();
  }

  PausingPropertySet pausing;
};

// A stop from another thread (which forgets the receiver first) during the pause: the re-arm
// still makes all of its requests, on the reference it holds, so the receiver is left armed for
// the next start; only the key is withheld.
TEST_F(NotificationInThePauseTest, StopFromAnotherThreadCompletesTheReArmWithoutAKey) {
  LONG referencesInPause = 0;
  NotifyWhile([&] {
    referencesInPause = pausing.refs;
    notify.ForgetReceiver();
  });
  EXPECT_EQ(referencesInPause, 2) << "the re-arm holds a reference of its own";
  ASSERT_EQ(pausing.requests.size(), 5u) << "read and write of 0xE0, the pause, write of 0xE0, read and write of 0x2C";
  EXPECT_EQ(pausing.WrittenValues(0xE0), (std::vector<DWORD>{0x68, 0x78}));
  EXPECT_EQ(pausing.WrittenValues(0x2C), (std::vector<DWORD>{0x04}));
  EXPECT_EQ(TakeKeys(host), Keys{});
}

// What an unload waits for: the owner's leaving the window procedure, bounded.
TEST_F(NotificationInThePauseTest, AwaitProcedureExitReturnsOnceTheOwnerHasLeft) {
  BOOL whileInside = TRUE;
  BOOL afterLeaving = FALSE;
  LARGE_INTEGER left = {};
  NotifyWhile([&] {
    whileInside = NotifyWindow::AwaitProcedureExit(0);
    afterLeaving = NotifyWindow::AwaitProcedureExit(5000);
    QueryPerformanceCounter(&left);
  });
  EXPECT_FALSE(whileInside);
  EXPECT_TRUE(afterLeaving);
  ASSERT_EQ(pausing.requests.size(), 5u);
  EXPECT_GE(left.QuadPart, pausing.requests.back().time) << "returned while the owner was inside";
  EXPECT_EQ(TakeKeys(host), (Keys{0x42}));
  EXPECT_TRUE(NotifyWindow::AwaitProcedureExit(0));
}

// A stop from another thread that comes exactly between a notification's run check and its
// key's post, where no timing reaches: either no key is posted, or the key is posted before the
// stop returns. The stop posts a mark to the host as soon as it has returned.
class StopBeforeThePost {
 public:
  static constexpr WPARAM kStoppedMark = 0x5709;

  StopBeforeThePost(NotifyWindow& notify, HWND host) {
    notify_ = &notify;
    host_ = host;
    NotifyWindow::SetBeforeKeyPostForTesting(&StopBeforeThePost::Seam);
  }
  ~StopBeforeThePost() {
    NotifyWindow::SetBeforeKeyPostForTesting(nullptr);
    if (stopper_.joinable()) stopper_.join();
  }
  StopBeforeThePost(const StopBeforeThePost&) = delete;
  StopBeforeThePost& operator=(const StopBeforeThePost&) = delete;

  void AwaitTheStop() {
    if (stopper_.joinable()) stopper_.join();
  }
  bool Ran() const { return stopper_.joinable() || ran_; }

 private:
  // Starts the stop and gives it time to return, which it may do only if the run check no
  // longer holds it back.
  static void Seam() {
    ran_ = true;
    stopper_ = std::thread([] {
      notify_->ForgetReceiver();
      PostMessageA(host_, WM_REMOTE_KEY, kStoppedMark, 0);
      SetEvent(returned_.get());
    });
    WaitForSingleObject(returned_.get(), 300);
  }

  static inline NotifyWindow* notify_ = nullptr;
  static inline HWND host_ = nullptr;
  static inline std::thread stopper_;
  static inline bool ran_ = false;
  static inline win32::unique_handle returned_{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
};

TEST_F(NotifyWindowTest, StopBetweenTheRunCheckAndThePostReturnsAfterTheKey) {
  notify.SetNotifyMessage(kNotification);
  const PulseBuffer samples = EncodePulseCode(0x00004200u);
  {
    StopBeforeThePost stop(notify, host.Handle());
    Notify(samples.data(), kPulseBufferBytes);
    ASSERT_TRUE(stop.Ran()) << "the notification never reached its post";
    stop.AwaitTheStop();
  }
  std::vector<WPARAM> order;
  for (const ReceivedKey& key : host.TakeReceived()) order.push_back(key.wParam);
  // A key is wParam 0; the mark follows the stop's return.
  EXPECT_TRUE(order == std::vector<WPARAM>({0, StopBeforeThePost::kStoppedMark}) ||
              order == std::vector<WPARAM>({StopBeforeThePost::kStoppedMark}))
      << "the key was posted after the stop returned";
  EXPECT_EQ(notify.GetNotifyMessage(), 0u);
}

// A class of the name left behind with another procedure (an earlier load's, made inert at its
// unload) is not what a new window may reach.
struct ForeignClassCase {
  const char* name;
  bool windowOfItAlive;  // so that it cannot be unregistered
};

class ForeignClassTest : public testing::TestWithParam<ForeignClassCase> {};

TEST_P(ForeignClassTest, NewWindowReachesThisProcedure) {
  g_module = GetModuleHandleA(nullptr);
  UnregisterClassA(fixed::kWindowClass, g_module);
  WNDCLASSEXA stale = {};
  stale.cbSize = sizeof(stale);
  stale.lpfnWndProc = &DefWindowProcA;
  stale.hInstance = g_module;
  stale.lpszClassName = fixed::kWindowClass;
  ASSERT_NE(RegisterClassExA(&stale), 0);
  HWND leftBehind = nullptr;
  if (GetParam().windowOfItAlive) {
    leftBehind = CreateWindowExA(0, fixed::kWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, g_module, nullptr);
    ASSERT_NE(leftBehind, nullptr);
  }

  {
    NotifyWindow notify;
    ASSERT_TRUE(notify.CreateNotifyWindow());
    EXPECT_EQ(GetWindowLongPtrA(notify.GetWindow(), GWLP_WNDPROC),
              reinterpret_cast<LONG_PTR>(NotifyWindow::ClassProcedure()));
    WNDCLASSEXA info = {};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetClassInfoExA(g_module, fixed::kWindowClass, &info));
    EXPECT_EQ(info.lpfnWndProc, NotifyWindow::ClassProcedure());
    notify.DestroyNotifyWindow();
  }
  if (leftBehind != nullptr) DestroyWindow(leftBehind);
}

INSTANTIATE_TEST_SUITE_P(Table, ForeignClassTest,
                         testing::Values(ForeignClassCase{"Unregistrable", false},
                                         ForeignClassCase{"WindowOfItAlive", true}),
                         [](const testing::TestParamInfo<ForeignClassCase>& param) { return param.param.name; });

TEST(NotifyWindowLifetime, ProcessPointerFollowsTheObject) {
  EXPECT_EQ(g_notifyWindow, nullptr);
  {
    NotifyWindow notify;
    EXPECT_EQ(g_notifyWindow, &notify);
    EXPECT_EQ(notify.GetWindow(), nullptr);
    EXPECT_EQ(notify.GetNotifyMessage(), 0u);
    EXPECT_EQ(notify.GetHostWindow(), nullptr);
    EXPECT_EQ(notify.GetPropertySet(), nullptr);
  }
  EXPECT_EQ(g_notifyWindow, nullptr);
}

TEST(NotifyWindowLifetime, DestructorLeavesTheWindowAlive) {
  g_module = GetModuleHandleA(nullptr);
  HWND window = nullptr;
  {
    NotifyWindow notify;
    ASSERT_TRUE(notify.CreateNotifyWindow());
    window = notify.GetWindow();
  }
  EXPECT_TRUE(IsWindow(window));
  // With no NotifyWindow left, the procedure only forwards to DefWindowProcA.
  EXPECT_EQ(SendMessageA(window, WM_QUERYENDSESSION, 0, 0), TRUE);
  DestroyWindow(window);
}

}  // namespace
