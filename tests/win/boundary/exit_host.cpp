// SPDX-License-Identifier: MIT
// A host that starts remote control through QuorlinPCIRC.dll with the world of doubles, then
// either ends the process without UnInitRemoteControl ("exit") or unloads the library without it
// ("unload"), and waits for the graph to be released; or has its plugin dllmain_plugin.dll start
// it and ends the process, whose detach makes the plugin call UnInitRemoteControl from its
// DllMain ("plugin-exit"). Every call the doubles receive is written to standard output, one per
// line, for dll_exit_test to read, and so is the library window's WM_DESTROY.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include <QuorlinPCIRC.h>

#include "capture_world.h"
#include "library_window.h"
#include "watchdog.h"

namespace {

LRESULT CALLBACK LogLibraryWindowDestroy(int code, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  char name[32] = {};
  if (code == HC_ACTION && sent->message == WM_DESTROY && GetClassNameA(sent->hwnd, name, sizeof(name)) &&
      lstrcmpA(name, kLibraryWindowClass) == 0) {
    DoubleLog::Record("host: the library's window destroyed");
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The plugin starts remote control for this host; its detach stops it.
HRESULT StartThroughThePlugin(HWND host) {
  char handle[32];
  std::snprintf(handle, sizeof(handle), "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(host)));
  SetEnvironmentVariableA("QUORLIN_PLUGIN_HOST", handle);
  SetEnvironmentVariableA("QUORLIN_PLUGIN_CALL", "detach-uninit");
  const HMODULE plugin = LoadLibraryA("dllmain_plugin.dll");
  if (plugin == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  using Start = HRESULT (*)();
  const auto start = reinterpret_cast<Start>(reinterpret_cast<void*>(GetProcAddress(plugin, "PluginStart")));
  return start != nullptr ? start() : E_NOINTERFACE;
}

}  // namespace

int main(int argc, char** argv) {
  QuorlinWatchdogArm("dll_exit_host", 30);
  if (argc != 2 || (std::strcmp(argv[1], "exit") != 0 && std::strcmp(argv[1], "unload") != 0 &&
                    std::strcmp(argv[1], "plugin-exit") != 0)) {
    std::fprintf(stderr, "usage: dll_exit_host exit|unload|plugin-exit\n");
    return 2;
  }
  const bool unload = std::strcmp(argv[1], "unload") == 0;
  const bool plugin = std::strcmp(argv[1], "plugin-exit") == 0;
  DoubleLog::EchoTo(GetStdHandle(STD_OUTPUT_HANDLE));
  DoubleLog::LogEveryRelease(true);

  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
  // Never destroyed: the doubles must outlive whatever the library does at detach.
  CaptureWorld* world = new CaptureWorld();
  world->Register();
  const HWND host =
      CreateWindowExA(0, "STATIC", "host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);

  SetWindowsHookExA(WH_CALLWNDPROC, &LogLibraryWindowDestroy, nullptr, GetCurrentThreadId());
  if (plugin) {
    char line[64];
    std::snprintf(line, sizeof(line), "host: started 0x%08lX", static_cast<unsigned long>(StartThroughThePlugin(host)));
    DoubleLog::Record(line);
    DoubleLog::Record("host: exiting");
    ExitProcess(0);
  }

  const HMODULE library = LoadLibraryA("QuorlinPCIRC.dll");
  if (library == nullptr) return 4;
  const auto init = reinterpret_cast<PFN_InitRemoteControl>(
      reinterpret_cast<void*>(GetProcAddress(library, "InitRemoteControl")));
  if (init == nullptr) return 5;
  char line[64];
  std::snprintf(line, sizeof(line), "host: started 0x%08lX", static_cast<unsigned long>(init(host, 0)));
  DoubleLog::Record(line);

  if (unload) {
    DoubleLog::Record("host: unloading");
    FreeLibrary(library);
    DoubleLog::Record("host: unloaded");
    // The library releases the graph on threads of their own once the loader lock is free.
    DoubleLog::Record(world->AllReleasedWithin(10000) ? "host: released" : "host: not released");
  } else {
    DoubleLog::Record("host: exiting");
  }
  ExitProcess(0);
}
