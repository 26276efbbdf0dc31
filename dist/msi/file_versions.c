// SPDX-License-Identifier: MIT
// Prints each file's version as Windows reads it from the file's version resource, a line
// "NAME MAJOR.MINOR.BUILD.REVISION" each, or "NAME none"; the installed files of the Windows
// Installer package's test. Usage: file_versions FILE...
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    const wchar_t* name = wcsrchr(argv[i], L'\\');
    name = name != NULL ? name + 1 : argv[i];
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(argv[i], &ignored);
    void* data = size != 0 ? malloc(size) : NULL;
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (data != NULL && GetFileVersionInfoW(argv[i], 0, size, data) &&
        VerQueryValueW(data, L"\\", (void**)&fixed, &length) && length >= sizeof(*fixed)) {
      wprintf(L"%ls %u.%u.%u.%u\n", name, HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
              HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    } else {
      wprintf(L"%ls none\n", name);
    }
    free(data);
  }
  return 0;
}
