// The back-end behind the two exports. RemoteControlReader is the device-independent
// remote-control interface, with a polling loop built in; PciRemoteControl, the one
// implementation, is driven instead by the sample dump filter's notifications to its
// NotifyWindow, and builds and takes down the capture graph (graph/capture_graph.h).
//
// Ownership: g_backend owns the one PciRemoteControl from process attach to detach. That object
// owns its graph, filter and notification-interface references and its NotifyWindow; they are
// released in reverse order of declaration. The host owns the host window; the back-end only
// posts to it.
//
// Thread affinity: every operation runs on the host thread that calls the exports and pumps its
// messages. No locks; PciRemoteControl starts no thread.
#ifndef QUORLIN_BOUNDARY_BACKEND_H
#define QUORLIN_BOUNDARY_BACKEND_H

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "graph/capture_graph.h"
#include "notify_window.h"
#include "unique_any.h"

// Milliseconds PollLoop waits on its stop event in each pass.
constexpr DWORD kPollIntervalMs = 250;

class RemoteControlReader {
 public:
  RemoteControlReader() = default;
  RemoteControlReader(const RemoteControlReader&) = delete;
  RemoteControlReader& operator=(const RemoteControlReader&) = delete;
  virtual ~RemoteControlReader() = default;

  // For a back-end that reads codes itself, on a thread of its own: every poll interval until the
  // stop event is signalled (or cannot be waited on), ReadCode, and a successful code posted to
  // the host window as WM_REMOTE_KEY with the whole code in lParam. Returns -1 at once without a
  // host window, else 0.
  virtual int PollLoop();
  virtual HRESULT Open() = 0;
  // Always S_OK; harmless when repeated or not opened.
  virtual HRESULT Close() = 0;
  // On failure *code is left as it was.
  virtual HRESULT ReadCode(DWORD* code) = 0;

  HWND GetHostWindow() const { return hostWindow_; }
  void SetHostWindow(HWND host) { hostWindow_ = host; }
  DWORD GetPollInterval() const { return pollInterval_; }

 protected:
  HWND hostWindow_ = nullptr;
  // Created, if at all, by the subclass that runs PollLoop; signalled to end it.
  win32::unique_handle stopEvent_;
  DWORD pollInterval_ = kPollIntervalMs;
};

class PciRemoteControl : public RemoteControlReader {
 public:
  PciRemoteControl() = default;
  // Releases dump, receiver and notify, then the NotifyWindow (which clears g_notifyWindow but
  // leaves the window), then the graph. The graph is neither stopped nor emptied first.
  ~PciRemoteControl() override = default;

  // Creates the notification window on the calling thread (E_FAIL if it cannot), then builds and
  // runs the graph: the result of Run (S_OK, or S_FALSE while the graph changes state) or the
  // first failure. What a failure leaves behind is cleared by the next Open or Close.
  HRESULT Open() override;
  // Takes the graph down and destroys the notification window.
  HRESULT Close() override;
  // E_NOTIMPL: codes reach the host through the notification window instead.
  HRESULT ReadCode(DWORD* code) override;

  NotifyWindow& GetNotifyWindow() { return notifyWindow_; }

  // Capture graph. Each stops at its first failure and returns it unchanged; references already
  // stored stay until TeardownGraph or destruction.
  //
  // Needs the notification window. Tears down a graph still held, then finds the receiver,
  // creates the dump filter, gives the NotifyWindow the receiver's property set and the dump
  // filter's message number, adds and connects both filters and runs the graph.
  HRESULT BuildGraph();
  // The first device of the category, bound as a filter; E_FAIL when there is none.
  HRESULT FindReceiverDevice(const GUID& category, IBaseFilter** filter);
  // Connects the first free output pin of `from` to the first free input pin of `to` that the
  // graph manages to connect it to; E_FAIL when no pair connects. Needs the graph.
  HRESULT ConnectPins(IBaseFilter* from, IBaseFilter* to);
  // Makes the NotifyWindow forget the receiver, then removes both filters and releases every
  // graph reference. Always S_OK; nothing happens to a graph that is not held.
  HRESULT TeardownGraph();
  // For a stop that may not wait (under the loader lock: an unload while started, or a call from
  // a DllMain; or while the process ends). Makes the NotifyWindow forget the receiver first, as
  // TeardownGraph does, then lets go of every graph reference without releasing it here: the
  // graph manager's last release stops the graph and waits for a thread of the manager's own,
  // which cannot run while the loader lock is held. kReleaseLater hands each reference to a new
  // thread whose start routine is the object's own IUnknown::Release, so that thread runs no
  // code of this module and starts only once the loader lock is free; kLeaveToTheProcess, for a
  // process that is ending, keeps them.
  enum class Abandon { kReleaseLater, kLeaveToTheProcess };
  void AbandonGraph(Abandon how);

 private:
  Microsoft::WRL::ComPtr<IGraphBuilder> graph_;
  NotifyWindow notifyWindow_;
  Microsoft::WRL::ComPtr<IDumpNotify> notify_;
  Microsoft::WRL::ComPtr<IBaseFilter> receiver_;
  Microsoft::WRL::ComPtr<IBaseFilter> dump_;
};

// The one back-end, made at process attach; null before, after detach, or when it could not be
// allocated.
extern PciRemoteControl* g_backend;

#endif
