// SPDX-License-Identifier: MIT
#include "app_window.h"

#include <QuorlinPCIRC.h>
#include <dbt.h>

#include "instance_requests.h"
#include "menu_commands.h"

namespace {

constexpr UINT kInputReadyMessage = AppWindow::kTrayMessage + 1;
constexpr UINT kChildEndedMessage = kInputReadyMessage + 1;
static_assert(AppWindow::kDevicesChangedMessage == kChildEndedMessage + 1);

UINT TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

// Top-level but never shown: it takes the session's end and the taskbar's restart.
HiddenWindow::Shape AppWindowShape() {
  TaskbarCreatedMessage();
  return {RCKEYS_WINDOW_CLASS, L"rckeys", WS_EX_TOOLWINDOW, WS_POPUP, nullptr};
}

}  // namespace

AppWindow::AppWindow(AppWindowHandler& handler)
    : handler_(handler), window_(AppWindowShape(), *this) {}

void AppWindow::PostInputReady(HWND window) { PostMessageW(window, kInputReadyMessage, 0, 0); }
void AppWindow::PostChildEnded(HWND window) { PostMessageW(window, kChildEndedMessage, 0, 0); }

bool AppWindow::OnWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam,
                                LRESULT* result) {
  AppWindowHandler& handler = handler_;
  *result = 0;
  switch (message) {
    case WM_REMOTE_KEY:
      handler.OnRemoteKey(static_cast<uint8_t>(lParam & 0xFF));
      return true;
    case WM_COMMAND:
      if (LOWORD(wParam) == kCommandExit) {
        PostQuitMessage(0);
        return true;
      }
      handler.OnCommand(LOWORD(wParam));
      return true;
    case kTrayMessage:
      handler.OnTrayIcon(LOWORD(lParam));
      return true;
    case WM_TIMER:
      handler.OnTimer(wParam);
      return true;
    case kInputReadyMessage:
      handler.OnInputReady();
      return true;
    case kChildEndedMessage:
      handler.OnChildEnded();
      return true;
    case kDevicesChangedMessage:
      handler.OnDevicesChanged();
      return true;
    case WM_DEVICECHANGE:
      if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVNODES_CHANGED) handler.OnDevicesChanged();
      *result = TRUE;
      return true;
    case kRequestShow:
      handler.OnShowRequest();
      return true;
    case kRequestLendCard:
      *result = handler.OnLendCard(static_cast<DWORD>(wParam)) ? 1 : 0;
      return true;
    case kRequestExit:
    case WM_CLOSE:
      CloseModalWindowsForExit(window_.Handle());
      PostQuitMessage(0);
      return true;
    case WM_QUERYENDSESSION:
      *result = TRUE;
      return true;
    case WM_ENDSESSION:
      if (wParam) handler.OnEndSession();
      return true;
    default:
      if (message == TaskbarCreatedMessage() && message != 0) {
        handler.OnTaskbarCreated();
        return true;
      }
      return false;
  }
}
