#include "notify_window.h"

#include "module_handle.h"

const char kNotifyWindowClassName[] = "KestroveRCWnd";

NotifyWindow* g_notifyWindow = nullptr;

namespace {

// A count that does not fit a LONG is no buffer length; it must not wrap to one.
LONG NotificationLength(LPARAM lParam) {
  return (lParam >= 0 && lParam <= 0x7FFFFFFF) ? static_cast<LONG>(lParam) : -1;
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
  DestroyWindow(window_);
  window_ = nullptr;
}

void NotifyWindow::ForgetReceiver() {
  propertySet_ = nullptr;
  notifyMessage_ = 0;
}

LRESULT CALLBACK NotifyWindow::NotifyWindowProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  NotifyWindow* self = g_notifyWindow;
  if (self != nullptr && self->notifyMessage_ != 0 && message == self->notifyMessage_) {
    self->ReArmReceiver();
    self->DeliverKey(reinterpret_cast<const BYTE*>(wParam), NotificationLength(lParam));
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
