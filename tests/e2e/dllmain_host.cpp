// SPDX-License-Identifier: MIT
// A host of dllmain_plugin.dll. Usage: dllmain_host CALL DEPARTURE, where CALL is the plugin's
// (attach-init, attach-uninit, detach-init, detach-uninit) and DEPARTURE is "unload" (FreeLibrary
// of the plugin, then exit) or "exit" (ExitProcess with the plugin loaded). For the detach calls
// the plugin first starts remote control and the host waits for a key. Writes "host: ..." lines
// beside the plugin's; exits 0 unless a step failed.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <QuorlinPCIRC.h>

#include "watchdog.h"

namespace {

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool PumpUntilAKey(HWND host, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (GetTickCount64() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.hwnd == host && message.message == WM_REMOTE_KEY) return true;
      DispatchMessageA(&message);
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QuorlinWatchdogArm("dllmain_host", 30);
  if (argc != 3) {
    std::fprintf(stderr, "usage: dllmain_host CALL unload|exit\n");
    return 2;
  }
  const bool detachCall = std::strncmp(argv[1], "detach-", 7) == 0;
  const bool unload = std::strcmp(argv[2], "unload") == 0;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
  const HWND host =
      CreateWindowExA(0, "STATIC", "host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  char handle[32];
  std::snprintf(handle, sizeof(handle), "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(host)));
  SetEnvironmentVariableA("QUORLIN_PLUGIN_HOST", handle);
  SetEnvironmentVariableA("QUORLIN_PLUGIN_CALL", argv[1]);

  const HMODULE plugin = LoadLibraryA("dllmain_plugin.dll");
  if (plugin == nullptr) return 4;
  Say("host: loaded\n");
  if (detachCall) {
    using Start = HRESULT (*)();
    const auto start = reinterpret_cast<Start>(reinterpret_cast<void*>(GetProcAddress(plugin, "PluginStart")));
    if (start == nullptr) return 5;
    const HRESULT started = start();
    if (FAILED(started)) return 6;
    if (!PumpUntilAKey(host, 10000)) return 7;
    Say("host: a key\n");
  }
  if (unload) {
    FreeLibrary(plugin);
    Say("host: unloaded\n");
  }
  Say("host: exiting\n");
  ExitProcess(0);
}
