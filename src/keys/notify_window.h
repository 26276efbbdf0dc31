// NotifyWindow: the library's hidden window, to which the sample dump filter reports each buffer
// of receiver samples. Its window procedure re-arms the receiver, decodes the buffer and posts
// WM_REMOTE_KEY to the host window.
//
// Ownership: one instance per process, embedded in the back-end; g_notifyWindow points to it
// from construction to destruction, and the window procedure reaches it only through that
// pointer. The window is created and destroyed explicitly; the destructor leaves it alone.
// The receiver's property set is borrowed: the capture graph keeps it alive and calls
// ForgetReceiver before releasing it.
//
// Thread affinity: every operation runs on the thread that created the window, which is the
// host thread that calls the exports and pumps its messages. No locks.
#ifndef QUORLIN_KEYS_NOTIFY_WINDOW_H
#define QUORLIN_KEYS_NOTIFY_WINDOW_H

#include <windows.h>
#include <strmif.h>

#include "receiver_registers.h"

// Time the arm bit of the control register stays clear during a re-arm.
constexpr DWORD kReArmPauseMs = 100;

extern const char kNotifyWindowClassName[];  // "KestroveRCWnd"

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
  // Destroys the window and forgets its handle; harmless when there is none.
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

  static LRESULT CALLBACK NotifyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  HWND window_ = nullptr;
  UINT notifyMessage_ = 0;
  HWND hostWindow_ = nullptr;
  IKsPropertySet* propertySet_ = nullptr;
};

// The one NotifyWindow that the window procedure serves; null when none exists.
extern NotifyWindow* g_notifyWindow;

#endif
