// SPDX-License-Identifier: MIT
/* A host written in C, built against QuorlinPCIRC.h and linked with the import library: it must
 * link (the __stdcall names resolve) and load (they bind to the DLL's exports). In a prefix
 * without a receiver device the start fails with E_FAIL. */
#include <windows.h>

#include <stdio.h>

#include <QuorlinPCIRC.h>

#include "watchdog.h"

_Static_assert(WM_REMOTE_KEY == 0x0BE2, "hosts rely on the key message number");

static int Check(const char* call, HRESULT actual, HRESULT expected) {
  printf("%s: 0x%08lX\n", call, (unsigned long)actual);
  if (actual == expected) return 0;
  printf("  expected 0x%08lX\n", (unsigned long)expected);
  return 1;
}

int main(void) {
  int failures = 0;
  PFN_InitRemoteControl init = InitRemoteControl;
  PFN_UnInitRemoteControl uninit = UnInitRemoteControl;

  QuorlinWatchdogArm("c_host", 30);
  if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED))) return 2;
  failures += Check("UnInitRemoteControl", UnInitRemoteControl(), S_OK);
  failures += Check("InitRemoteControl", InitRemoteControl(NULL, 0), E_FAIL);
  failures += Check("UnInitRemoteControl", UnInitRemoteControl(), S_OK);
  failures += Check("through PFN_InitRemoteControl", init(NULL, 0), E_FAIL);
  failures += Check("through PFN_UnInitRemoteControl", uninit(), S_OK);
  CoUninitialize();
  return failures == 0 ? 0 : 1;
}
