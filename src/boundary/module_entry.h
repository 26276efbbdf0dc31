// The module entry of QuorlinPCIRC.dll: makes the back-end at process attach and destroys it when
// the library is unloaded. Declared for the tests, which call it as the loader would.
#ifndef QUORLIN_BOUNDARY_MODULE_ENTRY_H
#define QUORLIN_BOUNDARY_MODULE_ENTRY_H

#include <windows.h>

// Always TRUE. At a detach during process exit (reserved not null) nothing is released: the
// modules behind the back-end's references may be gone already. At FreeLibrary the back-end is
// destroyed, but a graph it still holds is abandoned rather than released (see AbandonGraph),
// and the notification windows and their class are retired.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

#endif
