#ifndef QUORLIN_KEYS_MODULE_HANDLE_H
#define QUORLIN_KEYS_MODULE_HANDLE_H

#include <windows.h>

// The library's own module, saved at process attach. The notification window's class and
// window belong to it.
extern HINSTANCE g_module;

#endif
