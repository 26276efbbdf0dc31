// SPDX-License-Identifier: MIT
// The COM server entry points of QuorlinRcSim.dll. Registration lists the simulator in the
// receiver's device category, where the system device enumerator finds it; MERIT_DO_NOT_USE keeps
// it out of intelligent connect.
#include <windows.h>
#include <dshow.h>

#include "class_factory.h"
#include "filter_contracts.h"
#include "module_lock.h"
#include "rcsim_filter.h"
#include "receiver_media_type.h"
#include "server_registration.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return ClassFactory::GetClassObject(clsid, kRcSimFilterClsid, &RcSimFilter::Create, riid, object);
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  HRESULT hr = RegisterInprocServer(kRcSimFilterClsid, kRcSimFilterName);
  if (FAILED(hr)) return hr;

  const REGPINTYPES type = {&MEDIATYPE_Stream, &kReceiverSamplesSubtype};
  REGFILTERPINS2 pin = {};
  pin.dwFlags = REG_PINFLAG_B_OUTPUT;
  pin.cInstances = 1;
  pin.nMediaTypes = 1;
  pin.lpMediaType = &type;
  REGFILTER2 filter = {};
  filter.dwVersion = 2;
  filter.dwMerit = MERIT_DO_NOT_USE;
  filter.cPins2 = 1;
  filter.rgPins2 = &pin;
  hr = RegisterFilterInCategory(kRcSimFilterClsid, kRcSimFilterName, kReceiverDeviceCategory, filter);
  if (FAILED(hr)) UnregisterInprocServer(kRcSimFilterClsid);
  return hr;
}

STDAPI DllUnregisterServer() {
  const HRESULT category = UnregisterFilterFromCategory(kRcSimFilterClsid, kReceiverDeviceCategory);
  const HRESULT server = UnregisterInprocServer(kRcSimFilterClsid);
  return FAILED(category) ? category : server;
}
