// SPDX-License-Identifier: MIT
// A host that starts remote control through QuorlinPCIRC.dll with the world of doubles, then
// either ends the process without UnInitRemoteControl ("exit") or unloads the library without it
// ("unload"), and waits for the graph to be released. Every call the doubles receive is written to standard output, one per line, for
// dll_exit_test to read.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include <QuorlinPCIRC.h>

#include "capture_world.h"
#include "watchdog.h"

int main(int argc, char** argv) {
  QuorlinWatchdogArm("dll_exit_host", 30);
  if (argc != 2 || (std::strcmp(argv[1], "exit") != 0 && std::strcmp(argv[1], "unload") != 0)) {
    std::fprintf(stderr, "usage: dll_exit_host exit|unload\n");
    return 2;
  }
  const bool unload = std::strcmp(argv[1], "unload") == 0;
  DoubleLog::EchoTo(GetStdHandle(STD_OUTPUT_HANDLE));
  DoubleLog::LogEveryRelease(true);

  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
  // Never destroyed: the doubles must outlive whatever the library does at detach.
  CaptureWorld* world = new CaptureWorld();
  world->Register();
  const HWND host =
      CreateWindowExA(0, "STATIC", "host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);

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
