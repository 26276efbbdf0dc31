// SPDX-License-Identifier: MIT
// NotifyWindow: the library's hidden window, to which the sample dump filter reports each buffer
// of receiver samples. Its window procedure re-arms the receiver, decodes the buffer and posts
// WM_REMOTE_KEY to the host window.
//
// Ownership: one instance per process, embedded in the back-end; g_notifyWindow points to it
// from construction to destruction, and the window procedure reaches it only through that
// pointer. The window is created and destroyed explicitly; the destructor leaves it alone, and
// RetireWindows, at unload, sees that no window of the class outlives the module's code.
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
  // thread sees the end after its pause: it makes no further request and posts no key, so once
  // this returns no key of the ended run is posted.
  void ForgetReceiver();

  // One property request each; FALSE without a property set or when the request fails.
  // A failed read leaves *value unchanged.
  BOOL ReadRegister(DWORD reg, DWORD selector, DWORD* value);
  BOOL WriteRegister(DWORD reg, DWORD selector, DWORD value);
  // Pulses the arm bit of the control register, with a pause of at least kReArmPauseMs, then
  // sets the arm bit of the status register. A register whose read failed is not written.
  // Returns the result of the last write made, FALSE if none was.
  BOOL ReArmReceiver();
  // Decodes one sample buffer and posts its key to the host window; nothing when there is no code.
  void DeliverKey(const BYTE* samples, LONG length);

  // A notification counts only at this object's current window, and its wParam is read only
  // when it points to kPulseBufferBytes readable bytes of this process; anything else is handled
  // like a buffer of the wrong length (re-armed, no key). StopMessage destroys the window when it
  // carries the proof that DestroyNotifyWindow posts with it; without, it is any other message.
  static LRESULT CALLBACK NotifyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // The library's own message, registered by name at the first CreateNotifyWindow, with which a
  // stop from another thread asks the window's owner to destroy it; 0 before. Any process can
  // post the number, so the stop also carries a random proof, made with it, in both parameters.
  static UINT StopMessage();

  // At unload, not at process exit, in this order:
  // 1. RetireWindows: every window of the class in this process is destroyed when the calling
  //    thread owns it; one of another thread gets DefWindowProcA as its procedure and the
  //    class's, and a posted WM_CLOSE. Sends no message to another thread and waits for none.
  // 2. AwaitProcedureExit: waits at most timeoutMs until no thread is inside NotifyWindowProc.
  //    The only thread that can still be inside is a window's owner in the re-arm pause or in a
  //    property request; once the run is forgotten it makes no further request and leaves
  //    through DefWindowProcA, none of which takes the loader lock. FALSE on time-out.
  // 3. UnregisterWindowClass: fails, leaving the class inert, while a window of another thread
  //    is still alive.
  static void RetireWindows();
  static BOOL AwaitProcedureExit(DWORD timeoutMs);
  static void UnregisterWindowClass();

 private:
  // The re-arm with the given reference; the second write and the status pair are made only
  // while `run` is still the current run.
  BOOL ReArm(IKsPropertySet* device, unsigned run);
  bool IsCurrentRun(unsigned run) const;
  static void DeliverKeyTo(HWND host, const BYTE* samples, LONG length);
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

// The one NotifyWindow that the window procedure serves; null when none exists.
extern NotifyWindow* g_notifyWindow;

#endif
