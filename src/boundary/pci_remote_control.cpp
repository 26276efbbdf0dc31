// SPDX-License-Identifier: MIT
#include "backend.h"

HRESULT PciRemoteControl::Open() {
  // BuildGraph returns E_FAIL without a window handle.
  if (!notifyWindow_.CreateNotifyWindow()) return E_FAIL;
  return BuildGraph();
}

HRESULT PciRemoteControl::Close() {
  // Ends the run first, so no key follows the stop.
  TeardownGraph();
  notifyWindow_.DestroyNotifyWindow();
  return S_OK;
}

HRESULT PciRemoteControl::ReadCode(DWORD*) { return E_NOTIMPL; }
