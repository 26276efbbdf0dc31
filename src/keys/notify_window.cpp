#include "notify_window.h"

#include "pulse_decoder.h"
#include "readable_memory.h"

const char kNotifyWindowClassName[] = "KestroveRCWnd";

NotifyWindow* g_notifyWindow = nullptr;

namespace {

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

BOOL CALLBACK RetireWindow(HWND window, LPARAM) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) return TRUE;
  if (reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)) != g_module) return TRUE;
  char name[sizeof(kNotifyWindowClassName) + 1] = {};
  GetClassNameA(window, name, sizeof(name));
  if (lstrcmpA(name, kNotifyWindowClassName) != 0) return TRUE;
  if (IsOwnedByThisThread(window)) {
    DestroyWindow(window);
  } else {
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
  }
  return TRUE;
}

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
  RegisterClassExA(&windowClass);

  DestroyNotifyWindow();
  window_ = CreateWindowExA(0, kNotifyWindowClassName, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                            CW_USEDEFAULT, 0, nullptr, nullptr, g_module, nullptr);
  return window_ != nullptr;
}

void NotifyWindow::DestroyNotifyWindow() {
  if (window_ == nullptr) return;
  if (IsWindow(window_) && !IsOwnedByThisThread(window_)) {
    // Only the owner can destroy it; WM_CLOSE reaches DefWindowProcA there.
    PostMessageA(window_, WM_CLOSE, 0, 0);
    return;
  }
  DestroyWindow(window_);
  // WM_NCDESTROY forgets it; so does a window that went with its thread.
  if (!IsWindow(window_)) window_ = nullptr;
}

void NotifyWindow::RetireWindows() {
  EnumWindows(&RetireWindow, 0);
  // Fails while a window handed to DefWindowProcA is still alive on another thread.
  UnregisterClassA(kNotifyWindowClassName, g_module);
}

void NotifyWindow::ForgetReceiver() {
  propertySet_ = nullptr;
  notifyMessage_ = 0;
}

LRESULT CALLBACK NotifyWindow::NotifyWindowProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  NotifyWindow* self = g_notifyWindow;
  if (self != nullptr && window == self->window_) {
    if (self->notifyMessage_ != 0 && message == self->notifyMessage_) {
      self->ReArmReceiver();
      const LONG length = NotificationLength(lParam);
      self->DeliverKey(NotificationSamples(wParam, length), length);
    } else if (message == WM_NCDESTROY) {
      self->window_ = nullptr;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
