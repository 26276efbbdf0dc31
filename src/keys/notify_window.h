// SPDX-License-Identifier: MIT
// NotifyWindow: the library's hidden window, to which the sample dump filter reports each buffer
// of receiver samples. The class's window procedure is a stub outside the module
// (procedure_stub.h); its handler here re-arms the receiver, decodes the buffer and posts
// WM_REMOTE_KEY to the host window, and returns before DefWindowProcA runs.
//
// Ownership: one instance per process, embedded in the back-end; g_notifyWindow points to it
// from construction to destruction, and the handler reaches it only through that pointer. The
// window is created and destroyed explicitly; the destructor leaves it alone. At unload the
// windows are retired and the stub detached, so that no window of the class, nor the class,
// reaches the module's code once it is gone.
// The receiver's property set is borrowed: the capture graph keeps it alive and calls
// ForgetReceiver before releasing it. A notification takes a reference of its own for its
// re-arm, so a stop on another thread never releases the filter under it.
//
// Thread affinity: the window lives on the thread that created it, the host thread that called
// InitRemoteControl, and every notification runs there. The host may call the exports from
// another thread as long as it serialises them; the window is then destroyed by its owner, at
// its next message. One lock guards the fields; it is never held across a call that can send a
// message, a property request or the pause, so it is free again within a few instructions.
#ifndef QUORLIN_KEYS_NOTIFY_WINDOW_H
#define QUORLIN_KEYS_NOTIFY_WINDOW_H

#include <windows.h>
#include <strmif.h>

#include "receiver_registers.h"

extern const char kNotifyWindowClassName[];  // "KestroveRCWnd"

// The library's own module, to which the window class and the windows belong. Defined and set at
// process attach by the module entry; a program without it defines it.
extern HINSTANCE g_module;

class NotifyWindow {
 public:
  NotifyWindow();
  virtual ~NotifyWindow();
  NotifyWindow(const NotifyWindow&) = delete;
  NotifyWindow& operator=(const NotifyWindow&) = delete;

  // Registers the window class (a failure because it exists already is harmless; a class of the
  // name whose procedure is not this one's, left by an earlier load, is replaced or taken over)
  // and creates the hidden window on the calling thread, first destroying one this object still
  // holds. TRUE when a window was created.
  BOOL CreateNotifyWindow();
  // Destroys the window; harmless when there is none. From a thread other than the window's
  // owner, asks the owner to destroy it with a posted message of the library's own
  // (StopMessage), never WM_CLOSE. The handle is forgotten when the window is really gone, and
  // only if no newer window has taken its place.
  void DestroyNotifyWindow();

  HWND GetWindow() const;
  UINT GetNotifyMessage() const;
  void SetNotifyMessage(UINT message);
  HWND GetHostWindow() const;
  void SetHostWindow(HWND host);
  IKsPropertySet* GetPropertySet() const;
  void SetPropertySet(IKsPropertySet* propertySet);
  // Called before the receiver and the dump filter are released, and by every stop: drops the
  // property set and the notify message and ends the run. A notification in progress on another
  // thread completes its re-arm on the reference it holds, so the receiver is left armed, and
  // posts no key: once this returns no key of the ended run is posted.
  void ForgetReceiver();

  // One property request each; FALSE without a property set or when the request fails.
  // A failed read leaves *value unchanged.
  BOOL ReadRegister(DWORD reg, DWORD selector, DWORD* value);
  BOOL WriteRegister(DWORD reg, DWORD selector, DWORD value);
  // Pulses the arm bit of the control register, with a pause of at least kReArmPauseMs, then
  // sets the arm bit of the status register: all of it, whoever forgets the receiver meanwhile.
  // A register whose read failed is not written.
  // Returns the result of the last write made, FALSE if none was.
  BOOL ReArmReceiver();
  // Decodes one sample buffer and posts its key to the host window; nothing when there is no code.
  void DeliverKey(const BYTE* samples, LONG length);

  // The class's window procedure: a stub outside this module (keys/procedure_stub.h), claimed
  // at the first call, whose handler is HandleMessage; null when no stub can be had. The stub
  // calls DefWindowProcA itself, after the handler has returned, so that no frame of this module
  // is under a loop that DefWindowProcA runs; once the module has gone, the stub is
  // DefWindowProcA alone.
  static WNDPROC ClassProcedure();

  // The library's own message, registered by name at the first CreateNotifyWindow, with which a
  // stop from another thread asks the window's owner to destroy it; 0 before. It carries a proof
  // in wParam and lParam, made at random at the first window; a stop without it is handled like
  // any other message.
  static UINT StopMessage();

  // Runs `seam` between a notification's run check and its key's post, with the lock held; null
  // for none. For the tests of a stop that comes exactly there.
  static void SetBeforeKeyPostForTesting(void (*seam)());

  // At unload, not at process exit, in this order:
  // 1. RetireWindows: every window of the class in this process is destroyed when the calling
  //    thread owns it; one of another thread is sent a posted WM_CLOSE. Sends no message to
  //    another thread and waits for none.
  // 2. DetachProcedure: from here on the stub calls DefWindowProcA alone, for every window of the
  //    class, whichever thread owns it.
  // 3. AwaitProcedureExit: waits at most timeoutMs until no thread is inside the handler,
  //    counted by the stub from its first instruction until the handler has returned to it.
  //    FALSE on time-out. A thread still inside is a window's owner in the re-arm pause, in a
  //    property request, or in the last Release of the reference its re-arm held (both run the
  //    driver's code, which may take any lock, the loader lock too), or the calling thread
  //    itself when a message or a hook that runs inside the handler unloads the library.
  // 4. ReleaseProcedure: the module forgets its stub, so that a later load claims one of its
  //    own; the stub is given back for it only when no thread is inside.
  // 5. UnregisterWindowClass: fails, leaving the class on the detached stub, while a window of
  //    another thread is still alive.
  static void RetireWindows();
  static void DetachProcedure();
  static BOOL AwaitProcedureExit(DWORD timeoutMs);
  static void ReleaseProcedure();
  static void UnregisterWindowClass();

 private:
  // The whole re-arm with the given reference, whoever forgets the receiver meanwhile.
  BOOL ReArm(IKsPropertySet* device);
  static void DeliverKeyTo(HWND host, const BYTE* samples, LONG length);
  // The stub's handler. A notification counts only at this object's current window, and its
  // wParam is read only when it points to kPulseBufferBytes readable bytes of this process;
  // anything else is handled like a buffer of the wrong length (re-armed, no key). The stop
  // message with its proof destroys the window and is answered here (TRUE); everything else,
  // the notification and WM_NCDESTROY included, then goes to DefWindowProcA (FALSE).
  static BOOL CALLBACK HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // A notification of this object's window: re-arms with a reference of its own, then decodes
  // and posts unless the run ended meanwhile. False for a message that is no notification here.
  bool HandleNotification(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void ForgetWindow(HWND window);

  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  HWND window_ = nullptr;
  UINT notifyMessage_ = 0;
  HWND hostWindow_ = nullptr;
  IKsPropertySet* propertySet_ = nullptr;
  unsigned run_ = 0;
};

// The one NotifyWindow that the handler serves; null when none exists.
extern NotifyWindow* g_notifyWindow;

#endif
