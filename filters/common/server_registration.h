// SPDX-License-Identifier: MIT
// Registration of a filter DLL's class for regsvr32: the COM class under HKCR\CLSID, served
// in-process by this DLL with ThreadingModel Both, and a filter's entry in a DirectShow category
// through IFilterMapper2 (which needs COM; these functions initialise it for their own call).
// Unregistering what is not registered succeeds.
#ifndef QUORLIN_FILTERS_COMMON_SERVER_REGISTRATION_H
#define QUORLIN_FILTERS_COMMON_SERVER_REGISTRATION_H

#include <windows.h>
#include <dshow.h>

HRESULT RegisterInprocServer(REFCLSID clsid, const wchar_t* name);
HRESULT UnregisterInprocServer(REFCLSID clsid);

HRESULT RegisterFilterInCategory(REFCLSID clsid, const wchar_t* name, REFCLSID category, const REGFILTER2& filter);
HRESULT UnregisterFilterFromCategory(REFCLSID clsid, REFCLSID category);

#endif
