// SPDX-License-Identifier: MIT
// ReceiverTap: the register property set of the very receiver that the library drives, so that a
// test can read what the library wrote and re-arm the receiver itself.
//
// While the tap is open, the receiver simulator's class is served, in the calling thread's
// apartment, by a class object of the tap's own (CoRegisterClassObject). It creates each
// simulator through the class object of the simulator's registered server and keeps the
// IKsPropertySet of the one made last. The library still finds the receiver through Wine's device
// enumerator and binds its moniker; only the class lookup behind that bind ends here.
//
// Ownership: holds the registration and a reference to the receiver made last; Close (or the
// destructor) revokes the one and releases the other, so the simulator lives on after the library
// releases it, until then. Thread affinity: the apartment thread that opens it.
#ifndef QUORLIN_TESTS_E2E_RECEIVER_TAP_H
#define QUORLIN_TESTS_E2E_RECEIVER_TAP_H

#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

class TapClassFactory;

class ReceiverTap {
 public:
  ReceiverTap();
  ~ReceiverTap();
  ReceiverTap(const ReceiverTap&) = delete;
  ReceiverTap& operator=(const ReceiverTap&) = delete;

  // S_OK once the class object is registered; else the failing call's result.
  HRESULT Result() const { return result_; }
  // The receiver made last; null before the first.
  IKsPropertySet* Registers() const;
  // Receivers made since the tap was opened.
  unsigned Created() const;
  // Revokes the registration and releases the receiver. The count of references to the tap's
  // class object still held by others: 0 unless COM kept one.
  ULONG Close();

 private:
  HRESULT result_ = E_FAIL;
  TapClassFactory* factory_ = nullptr;
  DWORD cookie_ = 0;
};

#endif
