// SPDX-License-Identifier: MIT
#include "instance_requests.h"

#include "menu_commands.h"
#include "unique_any.h"

namespace {

constexpr DWORD kPublishPollMs = 50;

}  // namespace

void AskInstanceToShow(const RunningInstance& instance) {
  if (instance.window == nullptr) return;
  // This process was started by the user and may give the foreground on, for the menu.
  AllowSetForegroundWindow(instance.processId);
  PostMessageW(instance.window, kRequestShow, 0, 0);
}

ExitRequest AskInstanceToExit(DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  std::optional<RunningInstance> instance = FindRunningInstance();
  if (!instance) return ExitRequest::kNoneRunning;
  win32::unique_handle process(OpenProcess(SYNCHRONIZE, FALSE, instance->processId));
  // Gone between the look-up and the open.
  if (!process) return FindRunningInstance() ? ExitRequest::kStillRunning : ExitRequest::kNoneRunning;
  // An instance that has just started publishes its window a moment later.
  bool asked = false;
  for (;;) {
    if (!asked && instance->window != nullptr) asked = PostMessageW(instance->window, kRequestExit, 0, 0) != FALSE;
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
