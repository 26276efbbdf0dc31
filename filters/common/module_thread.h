// SPDX-License-Identifier: MIT
// A filter's worker thread that keeps its DLL loaded while it runs: it holds a reference on the
// DLL this code is linked into and leaves through FreeLibraryAndExitThread, so the code under it
// stays mapped even after the last object is gone and COM has freed the DLL. DllCanUnloadNow
// does not count such threads.
//
// Nobody waits for one to end: its handle is closed at once. A thread that is ending needs the
// loader lock, and a filter may be stopped or released by code that holds it (DllMain of another
// DLL). So whoever must know that the thread is done with something waits for a sign the thread
// gives once it is, never for the thread itself.
#ifndef QUORLIN_FILTERS_COMMON_MODULE_THREAD_H
#define QUORLIN_FILTERS_COMMON_MODULE_THREAD_H

#include <windows.h>

// Runs main(context) on a new thread; main's result is the thread's exit code. `main` owns
// `context` from then on; on failure nothing runs and the caller keeps it.
HRESULT StartModuleThread(LPTHREAD_START_ROUTINE main, void* context);

#endif
