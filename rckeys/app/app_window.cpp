// SPDX-License-Identifier: MIT
#include "app_window.h"

#include <QuorlinPCIRC.h>

#include "menu_commands.h"

namespace {

constexpr UINT kStopMessage = WM_APP + 1;
constexpr UINT kInputReadyMessage = WM_APP + 3;
constexpr UINT kChildEndedMessage = WM_APP + 4;

UINT TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

}  // namespace

AppWindow::AppWindow(AppWindowHandler& handler) : handler_(handler) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &AppWindow::WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = RCKEYS_WINDOW_CLASS;
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
  TaskbarCreatedMessage();
  // Top-level but never shown: it takes the session's end and the taskbar's restart.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, RCKEYS_WINDOW_CLASS, L"rckeys", WS_POPUP, 0, 0, 0, 0,
                            nullptr, nullptr, GetModuleHandleW(nullptr), this);
}

AppWindow::~AppWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

void AppWindow::RequestStop(HWND window) { PostMessageW(window, kStopMessage, 0, 0); }
void AppWindow::PostInputReady(HWND window) { PostMessageW(window, kInputReadyMessage, 0, 0); }
void AppWindow::PostChildEnded(HWND window) { PostMessageW(window, kChildEndedMessage, 0, 0); }

LRESULT CALLBACK AppWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<AppWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  AppWindowHandler& handler = self->handler_;
  switch (message) {
    case WM_REMOTE_KEY:
      handler.OnRemoteKey(static_cast<uint8_t>(lParam & 0xFF));
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kCommandExit) {
        PostQuitMessage(0);
        return 0;
      }
      handler.OnCommand(LOWORD(wParam));
      return 0;
    case kTrayMessage:
      handler.OnTrayIcon(LOWORD(lParam));
      return 0;
    case WM_TIMER:
      handler.OnTimer(wParam);
      return 0;
    case kInputReadyMessage:
      handler.OnInputReady();
      return 0;
    case kChildEndedMessage:
      handler.OnChildEnded();
      return 0;
    case kRequestShow:
      handler.OnShowRequest();
      return 0;
    case kRequestLendCard:
      return handler.OnLendCard(static_cast<DWORD>(wParam)) ? 1 : 0;
    case kRequestExit:
    case kStopMessage:
    case WM_CLOSE:
      PostQuitMessage(0);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wParam) handler.OnEndSession();
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    default:
      if (message == TaskbarCreatedMessage() && message != 0) {
        handler.OnTaskbarCreated();
        return 0;
      }
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
