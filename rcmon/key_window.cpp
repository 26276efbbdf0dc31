// SPDX-License-Identifier: MIT
#include "key_window.h"

#include <QuorlinPCIRC.h>

namespace {

const wchar_t kKeyWindowClassName[] = L"QuorlinRcmonKeyWnd";
constexpr UINT kStopMessage = WM_APP + 1;

ATOM RegisterKeyWindowClass(WNDPROC windowProc) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kKeyWindowClassName;
  return RegisterClassExW(&windowClass);
}

}  // namespace

KeyWindow::KeyWindow(KeyListener& listener) : listener_(listener) {
  // Nothing here unregisters the class, so a later KeyWindow in the same process finds it present
  // and may use it. After any other failure window_ stays null.
  if (!RegisterKeyWindowClass(&KeyWindow::WindowProc) &&
      GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return;
  }
  // Message-only: it receives posted messages and is never shown.
  window_ = CreateWindowExW(0, kKeyWindowClassName, L"rcmon", 0, 0, 0, 0, 0, HWND_MESSAGE,
                            nullptr, GetModuleHandleW(nullptr), this);
}

KeyWindow::~KeyWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

// Posts instead of calling PostQuitMessage here, which would put WM_QUIT in the calling thread's
// queue, not in that of the window's owner.
void KeyWindow::RequestStop(HWND window) { PostMessageW(window, kStopMessage, 0, 0); }

LRESULT CALLBACK KeyWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the this pointer given to CreateWindowExW. Messages sent before it find no
  // object and get default handling.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<KeyWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    switch (message) {
      case WM_REMOTE_KEY:
        // lParam is the key byte; the library sends nothing wider.
        self->listener_.OnKey(static_cast<uint8_t>(lParam & 0xFF));
        return 0;
      case kStopMessage:
        PostQuitMessage(0);
        return 0;
      case WM_NCDESTROY:
        // Cuts the link to the object, so nothing that still arrives can reach it; the break lets
        // the default handling of WM_NCDESTROY run as well.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
