// SPDX-License-Identifier: MIT
/* Stands in for the MSVC C runtime's startup, which Debian lacks, in the MSVC-ABI hosts of the
 * kit's test: msvcrt.dll serves the C library, and this gives an executable its entry point and
 * the stream accessor that mingw-w64's headers call. */
#include <stdio.h>
#include <stdlib.h>

int main(void);

FILE* __cdecl __acrt_iob_func(unsigned index) { return &__iob_func()[index]; }

void __cdecl mainCRTStartup(void) { exit(main()); }
