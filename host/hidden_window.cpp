// SPDX-License-Identifier: MIT
#include "hidden_window.h"

// Creates a window and routes its messages to a handler object. The object's pointer travels
// through CreateWindowExW to WM_NCCREATE, where WindowProc keeps it in the window's user data for
// later messages, until WM_NCDESTROY clears it. RequestStop posts a message that WindowProc turns
// into the end of the message loop.
HiddenWindow::HiddenWindow(const Shape& shape, HiddenWindowHandler& handler) : handler_(handler) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &HiddenWindow::WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = shape.className;
  // A class left registered by an earlier window is reused.
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
  window_ = CreateWindowExW(shape.exStyle, shape.className, shape.title, shape.style, 0, 0, 0, 0,
                            shape.parent, nullptr, GetModuleHandleW(nullptr), this);
}

HiddenWindow::~HiddenWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

// PostQuitMessage acts on the calling thread's queue, so other threads post this message to reach
// the window's own thread.
void HiddenWindow::RequestStop(HWND window) { PostMessageW(window, kStopMessage, 0, 0); }

LRESULT CALLBACK HiddenWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<HiddenWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no pointer is
  // stored yet.
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == kStopMessage) {
    PostQuitMessage(0);
    return 0;
  }
  if (message == WM_NCDESTROY) {
    // Later messages then take the default path instead of using an object that may be gone.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  LRESULT result = 0;
  if (self->handler_.OnWindowMessage(window, message, wParam, lParam, &result)) return result;
  return DefWindowProcW(window, message, wParam, lParam);
}
