// SPDX-License-Identifier: MIT
/* Creates the sample dump filter through COM, as a host of this program's architecture does, and
 * prints the file that COM loaded it from (UTF-8). Exit status 0 when it was created, 1 when not,
 * with the HRESULT on stderr. */
#include <windows.h>
#include <dshow.h>
#include <stdio.h>

/* {7416B7A4-CC48-4784-AA45-76F93BE740CE} */
static const CLSID kDumpFilterClsid = {
    0x7416B7A4, 0xCC48, 0x4784, {0xAA, 0x45, 0x76, 0xF9, 0x3B, 0xE7, 0x40, 0xCE}};

int main(void) {
  HRESULT result = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  if (FAILED(result)) {
    fprintf(stderr, "CoInitializeEx: 0x%08lX\n", (unsigned long)result);
    return 1;
  }
  IBaseFilter* filter = NULL;
  result = CoCreateInstance(&kDumpFilterClsid, NULL, CLSCTX_INPROC_SERVER, &IID_IBaseFilter,
                            (void**)&filter);
  if (FAILED(result)) {
    fprintf(stderr, "CoCreateInstance: 0x%08lX\n", (unsigned long)result);
    CoUninitialize();
    return 1;
  }
  static wchar_t path[32768];
  static char utf8[3 * 32768];
  const DWORD length = GetModuleFileNameW(GetModuleHandleW(L"QuorlinDump.dll"), path, 32768);
  if (length == 0 || length == 32768 ||
      WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, (int)sizeof utf8, NULL, NULL) == 0) {
    fprintf(stderr, "the filter's module has no readable path\n");
    filter->lpVtbl->Release(filter);
    CoUninitialize();
    return 1;
  }
  printf("%s\n", utf8);
  filter->lpVtbl->Release(filter);
  CoUninitialize();
  return 0;
}
