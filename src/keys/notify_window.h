// NotifyWindow: the library's hidden window, to which the sample dump filter reports each buffer
// of receiver samples. Its window procedure re-arms the receiver, decodes the buffer and posts
// WM_REMOTE_KEY to the host window.
//
// Ownership: one instance per process, embedded in the back-end; g_notifyWindow points to it
// from construction to destruction, and the window procedure reaches it only through that
// pointer. The window is created and destroyed explicitly; the destructor leaves it alone, and
// RetireWindows, at unload, sees that no window of the class outlives the module's code.
// The receiver's property set is borrowed: the capture graph keeps it alive and calls
// ForgetReceiver before releasing it.
//
// Thread affinity: the window lives on the thread that created it, the host thread that called
// InitRemoteControl, and every notification runs there. The host may call the exports from
// another thread as long as it serialises them; the window is then destroyed by its owner, at
// its next message. No locks.
#ifndef QUORLIN_KEYS_NOTIFY_WINDOW_H
#define QUORLIN_KEYS_NOTIFY_WINDOW_H

#include <windows.h>
#include <strmif.h>

#include "receiver_registers.h"

// Time the arm bit of the control register stays clear during a re-arm.
constexpr DWORD kReArmPauseMs = 100;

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

  // Registers the window class (a failure because it exists already is harmless) and creates
  // the hidden window on the calling thread, first destroying one this object still holds.
  // TRUE when a window was created.
  BOOL CreateNotifyWindow();
  // Destroys the window; harmless when there is none. From a thread other than the window's
  // owner, asks the owner to destroy it (a posted WM_CLOSE). The handle is forgotten when the
  // window is really gone.
  void DestroyNotifyWindow();

  HWND GetWindow() const { return window_; }
  UINT GetNotifyMessage() const { return notifyMessage_; }
  void SetNotifyMessage(UINT message) { notifyMessage_ = message; }
  HWND GetHostWindow() const { return hostWindow_; }
  void SetHostWindow(HWND host) { hostWindow_ = host; }
  IKsPropertySet* GetPropertySet() const { return propertySet_; }
  void SetPropertySet(IKsPropertySet* propertySet) { propertySet_ = propertySet; }
  // Called before the receiver and the dump filter are released: drops the property set and the
  // notify message, so a late notification makes no request and reads no buffer.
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
  // like a buffer of the wrong length (re-armed, no key).
  static LRESULT CALLBACK NotifyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // At unload, not at process exit: every window of the class left in this process is destroyed
  // when the calling thread owns it, else given DefWindowProcA as its procedure; then the class
  // is unregistered. Sends no message to another thread and waits for none.
  static void RetireWindows();

 private:
  HWND window_ = nullptr;
  UINT notifyMessage_ = 0;
  HWND hostWindow_ = nullptr;
  IKsPropertySet* propertySet_ = nullptr;
};

// The one NotifyWindow that the window procedure serves; null when none exists.
extern NotifyWindow* g_notifyWindow;

#endif
