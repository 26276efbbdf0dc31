// SPDX-License-Identifier: MIT
// ProcedureStub: a window procedure that lives outside the module, so that no frame of the
// library is on a thread's stack while DefWindowProcA runs a loop of its own (a move, a size, the
// system menu), and so that a window or class that outlives the module still has a procedure.
//
// A stub is a few instructions of machine code (x86 or x64) in a page that the first load in the
// process allocates, writes once, makes execute-read and never frees; later loads find it again
// through a window class of the process's own ("QuorlinPCIRC.ProcedureStubs", registered for the
// program's module, which no one unregisters). The page holds kProcedureStubs stubs; each load
// claims one. A stub:
// 1. counts itself in (a count of its own, outside the module);
// 2. calls its handler, if it has one: the handler answers the library's own messages and
//    returns TRUE when it has answered the message itself (the result is then 0), FALSE to
//    have DefWindowProcA answer it;
// 3. counts itself out, then, unless the handler answered, jumps to DefWindowProcA with the
//    message's four arguments, so that DefWindowProcA returns straight to the stub's caller.
// Without a handler, the stub is DefWindowProcA alone.
//
// Ownership: the page belongs to the process. A claim belongs to the module that made it; it
// gives it back only when no thread is inside its handler.
//
// Thread affinity: any thread. Claim and Release are atomic; Detach is a full barrier, so that
// once it returns a thread either is counted inside or will not call the handler.
#ifndef QUORLIN_KEYS_PROCEDURE_STUB_H
#define QUORLIN_KEYS_PROCEDURE_STUB_H

#include <windows.h>

// The stubs in the process's page: as many loads as can be pinned at once (see
// NotifyWindow::AwaitProcedureExit) plus one.
constexpr size_t kProcedureStubs = 16;

class ProcedureStub {
 public:
  using Handler = BOOL(CALLBACK*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // A free stub of the process's page, now calling `handler`; null when the page cannot be made
  // or every stub is claimed.
  static ProcedureStub* Claim(Handler handler);

  // The window procedure: for a class, a window, or CallWindowProcA.
  WNDPROC Procedure() const;
  // From here on the stub calls DefWindowProcA alone.
  void Detach();
  // Threads that are between the stub's first instruction and its handler's return.
  LONG ThreadsInside() const;
  // Gives the stub back for another claim. Only after Detach, with no thread inside.
  void Release();

 private:
  friend class ProcedureStubPage;
  ProcedureStub() = default;

  // Read by the stub's machine code: the handler at offset 0, the count right after it.
  void* volatile handler_;
  volatile LONG inside_;
  // Non-null while a load holds the stub.
  void* volatile claim_;
  // The stub's first instruction.
  BYTE* code_;
};

#endif
