// SPDX-License-Identifier: MIT
// Register access and the re-arm sequence, through the receiver's register property set.
#include "filter_contracts.h"
#include "notify_window.h"
#include "register_request.h"
#include "unique_any.h"

#include <wrl/client.h>

namespace {

// Sleep may wake a little early against the performance counter; the receiver needs the
// whole pause.
void PauseAtLeast(DWORD milliseconds) {
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  // At 10 MHz, 50 ms is 500000 ticks.
  const LONGLONG ticks = frequency.QuadPart * milliseconds / 1000;
  for (;;) {
    QueryPerformanceCounter(&now);
    const LONGLONG elapsed = now.QuadPart - start.QuadPart;
    if (elapsed >= ticks) return;
    // Rounds up, so a remainder under one millisecond still sleeps instead of spinning on
    // Sleep(0): 15000 ticks at 10 MHz give 2 ms.
    const LONGLONG remainingMs = ((ticks - elapsed) * 1000 + frequency.QuadPart - 1) / frequency.QuadPart;
    Sleep(static_cast<DWORD>(remainingMs));
  }
}

// Writes *value only on success, so a caller must test the result before using it.
BOOL Read(IKsPropertySet* device, DWORD reg, DWORD selector, DWORD* value) {
  if (value == nullptr || device == nullptr) return FALSE;
  RegisterRequest request = BuildRegisterRequest(RegisterAccess::kRead, reg, selector, 0);
  DWORD bytesReturned = 0;
  // The one request serves as both instance and property data, and the result is then taken from
  // that same object.
  const HRESULT hr = device->Get(kRegisterPropertySet, kRegisterPropertyId,
                                       request.InstanceData(), kRequestViewLength,
                                       request.PropertyData(), kRequestViewLength, &bytesReturned);
  if (FAILED(hr)) return FALSE;
  *value = RegisterRequestResult(request);
  return TRUE;
}

BOOL Write(IKsPropertySet* device, DWORD reg, DWORD selector, DWORD value) {
  if (device == nullptr) return FALSE;
  RegisterRequest request = BuildRegisterRequest(RegisterAccess::kWrite, reg, selector, value);
  const HRESULT hr = device->Set(kRegisterPropertySet, kRegisterPropertyId,
                                       request.InstanceData(), kRequestViewLength,
                                       request.PropertyData(), kRequestViewLength);
  return SUCCEEDED(hr) ? TRUE : FALSE;
}

}  // namespace

BOOL NotifyWindow::ReadRegister(DWORD reg, DWORD selector, DWORD* value) {
  return Read(GetPropertySet(), reg, selector, value);
}

BOOL NotifyWindow::WriteRegister(DWORD reg, DWORD selector, DWORD value) {
  return Write(GetPropertySet(), reg, selector, value);
}

BOOL NotifyWindow::ReArmReceiver() {
  Microsoft::WRL::ComPtr<IKsPropertySet> device;
  {
    const auto hold = win32::LockShared(&lock_);
    device = propertySet_;
  }
  return ReArm(device.Get());
}

BOOL NotifyWindow::ReArm(IKsPropertySet* device) {
  BOOL lastWrite = FALSE;

  DWORD control = 0;
  const BOOL controlRead = Read(device, kReceiverControlRegister, kReceiverControlSelector, &control);
  if (controlRead) {
    control &= ~kReceiverControlArmBit;
    lastWrite = Write(device, kReceiverControlRegister, kReceiverControlSelector, control);
  }
  // A stop meanwhile does not cut the sequence short: the receiver is left armed for the next
  // start, through the reference this re-arm holds.
  PauseAtLeast(kReArmPauseMs);
  if (controlRead) {
    control |= kReceiverControlArmBit;
    lastWrite = Write(device, kReceiverControlRegister, kReceiverControlSelector, control);
  }

  DWORD status = 0;
  if (Read(device, kReceiverStatusRegister, kReceiverStatusSelector, &status)) {
    status |= kReceiverStatusArmBit;
    lastWrite = Write(device, kReceiverStatusRegister, kReceiverStatusSelector, status);
  }
  return lastWrite;
}
