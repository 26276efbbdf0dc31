// Register access and the re-arm sequence, through the receiver's register property set.
#include "filter_contracts.h"
#include "notify_window.h"
#include "register_request.h"

namespace {

// Sleep may wake a little early against the performance counter; the receiver needs the
// whole pause.
void PauseAtLeast(DWORD milliseconds) {
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const LONGLONG ticks = frequency.QuadPart * milliseconds / 1000;
  for (;;) {
    QueryPerformanceCounter(&now);
    const LONGLONG elapsed = now.QuadPart - start.QuadPart;
    if (elapsed >= ticks) return;
    const LONGLONG remainingMs = ((ticks - elapsed) * 1000 + frequency.QuadPart - 1) / frequency.QuadPart;
    Sleep(static_cast<DWORD>(remainingMs));
  }
}

}  // namespace

BOOL NotifyWindow::ReadRegister(DWORD reg, DWORD selector, DWORD* value) {
  if (value == nullptr || propertySet_ == nullptr) return FALSE;
  RegisterRequest request = BuildRegisterRequest(RegisterAccess::kRead, reg, selector, 0);
  DWORD bytesReturned = 0;
  const HRESULT hr = propertySet_->Get(kRegisterPropertySet, kRegisterPropertyId,
                                       request.InstanceData(), kRequestViewLength,
                                       request.PropertyData(), kRequestViewLength, &bytesReturned);
  if (FAILED(hr)) return FALSE;
  *value = RegisterRequestResult(request);
  return TRUE;
}

BOOL NotifyWindow::WriteRegister(DWORD reg, DWORD selector, DWORD value) {
  if (propertySet_ == nullptr) return FALSE;
  RegisterRequest request = BuildRegisterRequest(RegisterAccess::kWrite, reg, selector, value);
  const HRESULT hr = propertySet_->Set(kRegisterPropertySet, kRegisterPropertyId,
                                       request.InstanceData(), kRequestViewLength,
                                       request.PropertyData(), kRequestViewLength);
  return SUCCEEDED(hr) ? TRUE : FALSE;
}

BOOL NotifyWindow::ReArmReceiver() {
  BOOL lastWrite = FALSE;

  DWORD control = 0;
  const BOOL controlRead = ReadRegister(kReceiverControlRegister, kReceiverControlSelector, &control);
  if (controlRead) {
    control &= ~kReceiverControlArmBit;
    lastWrite = WriteRegister(kReceiverControlRegister, kReceiverControlSelector, control);
  }
  PauseAtLeast(kReArmPauseMs);
  if (controlRead) {
    control |= kReceiverControlArmBit;
    lastWrite = WriteRegister(kReceiverControlRegister, kReceiverControlSelector, control);
  }

  DWORD status = 0;
  if (ReadRegister(kReceiverStatusRegister, kReceiverStatusSelector, &status)) {
    status |= kReceiverStatusArmBit;
    lastWrite = WriteRegister(kReceiverStatusRegister, kReceiverStatusSelector, status);
  }
  return lastWrite;
}
