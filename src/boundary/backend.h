// SPDX-License-Identifier: MIT
// The back-end behind the two exports. RemoteControlReader is the device-independent
// remote-control interface, with a polling loop built in; PciRemoteControl, the one
// implementation, is driven instead by the sample dump filter's notifications to its
// NotifyWindow, and builds and takes down the capture graph (graph/capture_graph.h).
//
// Ownership: g_backend owns the one PciRemoteControl from process attach to detach (an unload
// whose wait for the window's owner runs out leaves it to the process instead). That object owns
// its NotifyWindow and its CaptureGraph, which holds the graph, filter and notification-interface
// references and borrows the NotifyWindow; the graph goes first. The host owns the host window;
// the back-end only posts to it.
//
// Thread affinity: the exports run on whichever host thread calls them, one call at a time
// (exports.cpp refuses a call made while another runs); the notification window lives on the
// thread that opened it, and its notifications run there (see notify_window.h, whose one lock
// guards what a stop from another thread shares with them). The back-end runs none of its own
// code on a thread of its own; only AbandonGraph starts threads, whose start routine is each
// graph object's own Release.
#ifndef QUORLIN_BOUNDARY_BACKEND_H
#define QUORLIN_BOUNDARY_BACKEND_H

#include <windows.h>
#include <dshow.h>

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
  // Releases the graph's references (dump, receiver, notify, then the graph manager), then the
  // NotifyWindow (which clears g_notifyWindow but leaves the window). The graph is neither
  // stopped nor emptied first.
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

  // The capture graph's operations (graph/capture_graph.h), on the graph this object holds.
  HRESULT BuildGraph() { return graph_.BuildGraph(); }
  HRESULT FindReceiverDevice(const GUID& category, IBaseFilter** filter) {
    return graph_.FindReceiverDevice(category, filter);
  }
  HRESULT ConnectPins(IBaseFilter* from, IBaseFilter* to) { return graph_.ConnectPins(from, to); }
  HRESULT TeardownGraph() { return graph_.TeardownGraph(); }
  using Abandon = CaptureGraph::Abandon;
  void AbandonGraph(Abandon how) { graph_.AbandonGraph(how); }

 private:
  NotifyWindow notifyWindow_;
  CaptureGraph graph_{notifyWindow_};
};

// The one back-end, made at process attach; null before, after detach, or when it could not be
// allocated.
extern PciRemoteControl* g_backend;

#endif
