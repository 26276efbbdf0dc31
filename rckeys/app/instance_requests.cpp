// SPDX-License-Identifier: MIT
#include "instance_requests.h"

#include "menu_commands.h"
#include "unique_any.h"

namespace {

constexpr DWORD kPublishPollMs = 50;
constexpr DWORD kCancelModeWaitMs = 1000;

// A menu's loop ends with WM_CANCELMODE to its owner, which DefWindowProc answers with EndMenu;
// a sent message reaches the window from whichever loop the thread is in.
void CancelMenuOf(HWND window) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_CANCELMODE, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kCancelModeWaitMs, &ignored);
}

BOOL CALLBACK CloseForExit(HWND window, LPARAM ownWindow) {
  if (window == reinterpret_cast<HWND>(ownWindow) || !IsWindowVisible(window)) return TRUE;
  wchar_t className[16] = L"";
  GetClassNameW(window, className, ARRAYSIZE(className));
  // A dialog's loop ends at EndDialog; DestroyWindow would leave its loop running.
  if (wcscmp(className, L"#32770") == 0) {
    EndDialog(window, IDCANCEL);
  } else {
    DestroyWindow(window);
  }
  return TRUE;
}

}  // namespace

void CloseModalWindowsForExit(HWND window) {
  EndMenu();
  EnumThreadWindows(GetCurrentThreadId(), &CloseForExit, reinterpret_cast<LPARAM>(window));
}

void AskInstanceToShow(const RunningInstance& instance) {
  if (instance.window == nullptr) return;
  // This process was started by the user and may give the foreground on, for the menu.
  AllowSetForegroundWindow(instance.processId);
  PostMessageW(instance.window, kRequestShow, 0, 0);
}

ExitRequest AskInstanceToExit(DWORD timeoutMs, ExitScope scope) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  std::optional<RunningInstance> instance = FindRunningInstance();
  if (!instance) return ExitRequest::kNoneRunning;
  win32::unique_handle process(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, instance->processId));
  // Gone between the look-up and the open.
  if (!process) return FindRunningInstance() ? ExitRequest::kStillRunning : ExitRequest::kNoneRunning;
  if (scope == ExitScope::kThisCopy && !IsThisProgramFile(ProcessProgramFile(process.get()))) {
    return ExitRequest::kOtherCopyRunning;
  }
  // An instance that has just started publishes its window a moment later.
  bool asked = false;
  for (;;) {
    if (!asked && instance->window != nullptr) {
      CancelMenuOf(instance->window);
      asked = PostMessageW(instance->window, kRequestExit, 0, 0) != FALSE;
    }
    ULONGLONG now = GetTickCount64();
    DWORD wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    if (!asked && wait > kPublishPollMs) wait = kPublishPollMs;
    if (WaitForSingleObject(process.get(), wait) == WAIT_OBJECT_0) return ExitRequest::kExited;
    if (GetTickCount64() >= deadline) return ExitRequest::kStillRunning;
    if (!asked) {
      std::optional<RunningInstance> again = FindRunningInstance();
      if (!again) return ExitRequest::kExited;
      instance = again;
    }
  }
}

bool BorrowCardFromInstance(DWORD timeoutMs) {
  std::optional<RunningInstance> instance = FindRunningInstance();
  if (!instance || instance->window == nullptr) return true;
  DWORD_PTR released = 0;
  if (!SendMessageTimeoutW(instance->window, kRequestLendCard, GetCurrentProcessId(), 0,
                           SMTO_ABORTIFHUNG | SMTO_BLOCK, timeoutMs, &released)) {
    // A window that is gone holds nothing.
    return !IsWindow(instance->window);
  }
  return released != 0;
}
