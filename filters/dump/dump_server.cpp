// SPDX-License-Identifier: MIT
// The COM server entry points of QuorlinDump.dll.
#include <windows.h>

#include "class_factory.h"
#include "dump_filter.h"
#include "module_lock.h"
#include "sample_delivery.h"
#include "server_registration.h"

// Each exported function forwards in one call to a helper; kDumpFilterClsid goes to class lookup,
// registration and unregistration alike, so the three agree on one class, and
// QuorlinDumpDroppedSamples reads the process-wide count that SampleDelivery::Queue raises.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return ClassFactory::GetClassObject(clsid, kDumpFilterClsid, &DumpFilter::Create, riid, object);
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() { return RegisterInprocServer(kDumpFilterClsid, L"Quorlin Sample Dump"); }

STDAPI DllUnregisterServer() { return UnregisterInprocServer(kDumpFilterClsid); }

extern "C" ULONG WINAPI QuorlinDumpDroppedSamples() { return ProcessDroppedSamples(); }
