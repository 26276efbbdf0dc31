// SPDX-License-Identifier: MIT
// dllmain_plugin.dll: a host's plugin that links QuorlinPCIRC.dll and calls one of its exports
// from its own DllMain, as a misbehaving plugin does. QUORLIN_PLUGIN_CALL names the call:
// "<attach|detach>-<init|uninit>"; at detach it is made at FreeLibrary and at process exit alike.
// QUORLIN_PLUGIN_HOST is the host window's handle, in hexadecimal. Each call's result is written
// to standard output as "plugin: <export> 0xXXXXXXXX".
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QuorlinPCIRC.h>

namespace {

char g_call[32] = {};
HWND g_host = nullptr;

void Say(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

void Call(const char* when) {
  const size_t length = std::strlen(when);
  if (std::strncmp(g_call, when, length) != 0 || g_call[length] != '-') return;
  const bool init = std::strcmp(g_call + length + 1, "init") == 0;
  const HRESULT result = init ? InitRemoteControl(g_host, 0) : UnInitRemoteControl();
  char line[80];
  std::snprintf(line, sizeof(line), "plugin: %s 0x%08lX\n", init ? "InitRemoteControl" : "UnInitRemoteControl",
                static_cast<unsigned long>(result));
  Say(line);
}

}  // namespace

// Starts remote control outside DllMain, as the plugin's host asks it to.
extern "C" __declspec(dllexport) HRESULT PluginStart() { return InitRemoteControl(g_host, 0); }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    GetEnvironmentVariableA("QUORLIN_PLUGIN_CALL", g_call, sizeof(g_call));
    char host[32] = {};
    if (GetEnvironmentVariableA("QUORLIN_PLUGIN_HOST", host, sizeof(host)) != 0) {
      g_host = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(host, nullptr, 16)));
    }
    Call("attach");
  } else if (reason == DLL_PROCESS_DETACH) {
    Call("detach");
  }
  return TRUE;
}
