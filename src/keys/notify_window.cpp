// SPDX-License-Identifier: MIT
#include "notify_window.h"

#include <ntsecapi.h>
#include <wrl/client.h>

#include "pulse_decoder.h"
#include "readable_memory.h"
#include "unique_any.h"

const char kNotifyWindowClassName[] = "KestroveRCWnd";

NotifyWindow* g_notifyWindow = nullptr;

namespace {

// The name under which the library's own stop message is registered.
constexpr char kStopMessageName[] = "QuorlinPCIRC.NotifyWindow.Stop";

LONG g_stopMessage = 0;
// What a stop carries in wParam and lParam, random, made before the message number is known to
// the procedure: any process can post the number, only this library knows the proof.
WPARAM g_stopProofW = 0;
LPARAM g_stopProofL = 0;
// Threads between the first and the last instruction of NotifyWindowProc that touch it.
LONG g_threadsInProcedure = 0;

// A count that does not fit a LONG is no buffer length; it must not wrap to one.
LONG NotificationLength(LPARAM lParam) {
  return (lParam >= 0 && lParam <= 0x7FFFFFFF) ? static_cast<LONG>(lParam) : -1;
}

// Any thread or process on the desktop can send the message number; only a buffer of this
// process is read.
const BYTE* NotificationSamples(WPARAM wParam, LONG length) {
  const BYTE* samples = reinterpret_cast<const BYTE*>(wParam);
  if (length != kPulseBufferBytes || !IsReadableMemory(samples, static_cast<size_t>(length))) {
    return nullptr;
  }
  return samples;
}

bool IsOwnedByThisThread(HWND window) {
  return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

// A window of the class, of this module, in this process.
bool IsWindowOfThisModule(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) return false;
  if (reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)) != g_module) return false;
  char name[sizeof(kNotifyWindowClassName) + 1] = {};
  GetClassNameA(window, name, sizeof(name));
  return lstrcmpA(name, kNotifyWindowClassName) == 0;
}

const LONG_PTR kInertProcedure = reinterpret_cast<LONG_PTR>(&DefWindowProcA);

BOOL CALLBACK RetireWindow(HWND window, LPARAM) {
  if (!IsWindowOfThisModule(window)) return TRUE;
  if (IsOwnedByThisThread(window)) {
    DestroyWindow(window);
  } else {
    // Only its owner can destroy it. From here on neither it nor a window made later of the
    // class reaches this module; WM_CLOSE reaches DefWindowProcA there, which destroys it.
    SetWindowLongPtrA(window, GWLP_WNDPROC, kInertProcedure);
    SetClassLongPtrA(window, GCLP_WNDPROC, kInertProcedure);
    PostMessageA(window, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

BOOL CALLBACK TakeOverClass(HWND window, LPARAM) {
  if (!IsWindowOfThisModule(window)) return TRUE;
  SetClassLongPtrA(window, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NotifyWindow::NotifyWindowProc));
  return FALSE;
}

// A class of the name left with another procedure (DefWindowProcA after an unload that could not
// unregister it): replaced when no window of it is left, else its procedure is set to this one's
// through one of its windows, so that no new window reaches the old one.
void ReplaceForeignClass(const WNDCLASSEXA& windowClass) {
  WNDCLASSEXA existing = {};
  existing.cbSize = sizeof(existing);
  if (!GetClassInfoExA(g_module, kNotifyWindowClassName, &existing)) return;
  if (existing.lpfnWndProc == windowClass.lpfnWndProc) return;
  if (UnregisterClassA(kNotifyWindowClassName, g_module)) {
    RegisterClassExA(&windowClass);
  } else {
    EnumWindows(&TakeOverClass, 0);
  }
}

// The threads inside the procedure: counted from before it reads anything of the library's until
// after its last call returns.
class ProcedureEntry {
 public:
  ProcedureEntry() { InterlockedIncrement(&g_threadsInProcedure); }
  ~ProcedureEntry() { InterlockedDecrement(&g_threadsInProcedure); }
  ProcedureEntry(const ProcedureEntry&) = delete;
  ProcedureEntry& operator=(const ProcedureEntry&) = delete;
};

}  // namespace

NotifyWindow::NotifyWindow() { g_notifyWindow = this; }

NotifyWindow::~NotifyWindow() {
  if (g_notifyWindow == this) g_notifyWindow = nullptr;
}

BOOL NotifyWindow::CreateNotifyWindow() {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &NotifyWindow::NotifyWindowProc;
  windowClass.hInstance = g_module;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = kNotifyWindowClassName;
  if (!RegisterClassExA(&windowClass)) ReplaceForeignClass(windowClass);
  if (InterlockedCompareExchange(&g_stopMessage, 0, 0) == 0) {
    RtlGenRandom(&g_stopProofW, sizeof(g_stopProofW));
    RtlGenRandom(&g_stopProofL, sizeof(g_stopProofL));
    InterlockedExchange(&g_stopMessage, static_cast<LONG>(RegisterWindowMessageA(kStopMessageName)));
  }

  DestroyNotifyWindow();
  const HWND created = CreateWindowExA(0, kNotifyWindowClassName, "", WS_OVERLAPPEDWINDOW,
                                       CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr,
                                       g_module, nullptr);
  const auto hold = win32::LockExclusive(&lock_);
  window_ = created;
  return created != nullptr;
}

void NotifyWindow::DestroyNotifyWindow() {
  const HWND window = GetWindow();
  if (window == nullptr) return;
  if (IsWindow(window) && !IsOwnedByThisThread(window)) {
    // Only the owner can destroy it; the message is the library's own, so that no host loop or
    // hook takes it for a WM_CLOSE of its own.
    PostMessageA(window, StopMessage(), g_stopProofW, g_stopProofL);
    return;
  }
  DestroyWindow(window);
  // WM_NCDESTROY forgets it; so does a window that went with its thread.
  if (!IsWindow(window)) ForgetWindow(window);
}

void NotifyWindow::ForgetWindow(HWND window) {
  // Compare and clear: a newer window stored meanwhile by another thread stays.
  const auto hold = win32::LockExclusive(&lock_);
  if (window_ == window) window_ = nullptr;
}

HWND NotifyWindow::GetWindow() const {
  const auto hold = win32::LockShared(&lock_);
  return window_;
}

UINT NotifyWindow::GetNotifyMessage() const {
  const auto hold = win32::LockShared(&lock_);
  return notifyMessage_;
}

void NotifyWindow::SetNotifyMessage(UINT message) {
  const auto hold = win32::LockExclusive(&lock_);
  notifyMessage_ = message;
}

HWND NotifyWindow::GetHostWindow() const {
  const auto hold = win32::LockShared(&lock_);
  return hostWindow_;
}

void NotifyWindow::SetHostWindow(HWND host) {
  const auto hold = win32::LockExclusive(&lock_);
  hostWindow_ = host;
}

IKsPropertySet* NotifyWindow::GetPropertySet() const {
  const auto hold = win32::LockShared(&lock_);
  return propertySet_;
}

void NotifyWindow::SetPropertySet(IKsPropertySet* propertySet) {
  const auto hold = win32::LockExclusive(&lock_);
  propertySet_ = propertySet;
}

void NotifyWindow::ForgetReceiver() {
  const auto hold = win32::LockExclusive(&lock_);
  propertySet_ = nullptr;
  notifyMessage_ = 0;
  ++run_;
}

bool NotifyWindow::IsCurrentRun(unsigned run) const {
  const auto hold = win32::LockShared(&lock_);
  return run_ == run;
}

UINT NotifyWindow::StopMessage() {
  return static_cast<UINT>(InterlockedCompareExchange(&g_stopMessage, 0, 0));
}

bool NotifyWindow::HandleNotification(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Held until the re-arm is done, whoever forgets the receiver meanwhile.
  Microsoft::WRL::ComPtr<IKsPropertySet> device;
  unsigned run = 0;
  {
    const auto hold = win32::LockShared(&lock_);
    if (window != window_ || notifyMessage_ == 0 || message != notifyMessage_) return false;
    device = propertySet_;
    run = run_;
  }
  ReArm(device.Get(), run);
  const LONG length = NotificationLength(lParam);
  // Checked and posted under the lock: a stop that returns has either seen the key posted or
  // ended the run before it could be.
  const auto hold = win32::LockShared(&lock_);
  if (run_ == run) DeliverKeyTo(hostWindow_, NotificationSamples(wParam, length), length);
  return true;
}

LRESULT CALLBACK NotifyWindow::NotifyWindowProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  const ProcedureEntry entry;
  const UINT stop = StopMessage();
  // A stop without the proof is anyone's message, and handled like any other.
  if (stop != 0 && message == stop && wParam == g_stopProofW && lParam == g_stopProofL) {
    DestroyWindow(window);
    return 0;
  }
  NotifyWindow* self = g_notifyWindow;
  if (self != nullptr) {
    if (message == WM_NCDESTROY) {
      self->ForgetWindow(window);
    } else {
      self->HandleNotification(window, message, wParam, lParam);
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void NotifyWindow::RetireWindows() { EnumWindows(&RetireWindow, 0); }

BOOL NotifyWindow::AwaitProcedureExit(DWORD timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  while (InterlockedCompareExchange(&g_threadsInProcedure, 0, 0) != 0) {
    if (GetTickCount64() - start >= timeoutMs) return FALSE;
    Sleep(1);
  }
  return TRUE;
}

void NotifyWindow::UnregisterWindowClass() { UnregisterClassA(kNotifyWindowClassName, g_module); }
