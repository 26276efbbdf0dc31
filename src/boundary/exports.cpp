#include <QuorlinPCIRC.h>

#include "backend.h"

HRESULT WINAPI InitRemoteControl(HWND hostWindow, DWORD /*reserved*/) {
  if (g_backend == nullptr) return E_POINTER;
  g_backend->SetHostWindow(hostWindow);
  g_backend->GetNotifyWindow().SetHostWindow(hostWindow);
  return g_backend->Open();
}

HRESULT WINAPI UnInitRemoteControl() {
  if (g_backend == nullptr) return E_POINTER;
  return g_backend->Close();
}
