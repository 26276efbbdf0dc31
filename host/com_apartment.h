// COM initialised on the calling thread for the object's lifetime, as a host must do before
// InitRemoteControl. Thread affinity: destroyed on the thread that made it.
#ifndef QUORLIN_HOST_COM_APARTMENT_H
#define QUORLIN_HOST_COM_APARTMENT_H

#include <objbase.h>

class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  HRESULT Result() const { return result_; }

 private:
  HRESULT result_;
};

#endif
