// SPDX-License-Identifier: MIT
// CaptureGraph: the receiver device filter of the card's driver streaming into the sample dump
// filter. BuildGraph finds the receiver (FindReceiverDevice), creates the dump filter, joins them
// (ConnectPins) and runs the graph; TeardownGraph takes it down; AbandonGraph lets go of it where
// nothing may wait. Each operation has its own file here.
//
// Ownership: holds the four graph references (graph manager, the dump filter's notification
// interface, receiver, dump filter), released in reverse order when it is destroyed, without
// stopping or emptying the graph. Borrows the NotifyWindow it is made with, which must outlive
// it: the window gets the receiver's property set and the dump filter's message number, and is
// made to forget them before the filters are released.
//
// Thread affinity: every object is created in the calling thread's apartment, which the host has
// initialised; the library never initialises COM. The graph's streaming threads reach the
// library only as window messages to its NotifyWindow.
#ifndef QUORLIN_GRAPH_CAPTURE_GRAPH_H
#define QUORLIN_GRAPH_CAPTURE_GRAPH_H

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "filter_contracts.h"
#include "notify_window.h"

// Class context of every creation: in-process server, in-process handler or local server.
constexpr DWORD kGraphClassContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
static_assert(kGraphClassContext == 7, "hosts' filters are registered for this context");

// The filters' names in the graph, as graph tools show them ("Contrl" is how they are known).
inline constexpr wchar_t kReceiverFilterName[] = L"RemoteContrlFilter";
inline constexpr wchar_t kDumpFilterName[] = L"RemoteContrlDumpFilter";

class CaptureGraph {
 public:
  explicit CaptureGraph(NotifyWindow& window) : window_(window) {}
  ~CaptureGraph() = default;
  CaptureGraph(const CaptureGraph&) = delete;
  CaptureGraph& operator=(const CaptureGraph&) = delete;

  // Each stops at its first failure and returns it unchanged; references already stored stay
  // until TeardownGraph or destruction.
  //
  // Needs the notification window. Tears down a graph still held, then finds the receiver,
  // creates the dump filter, gives the NotifyWindow the receiver's property set and the dump
  // filter's message number, adds and connects both filters and runs the graph: the result of
  // Run (S_OK, or S_FALSE while the graph changes state).
  HRESULT BuildGraph();
  // The first device of the category, bound as a filter; E_FAIL when there is none.
  HRESULT FindReceiverDevice(const GUID& category, IBaseFilter** filter);
  // Connects the first free output pin of `from` to the first free input pin of `to` that the
  // graph manager manages to connect it to; E_FAIL when no pair connects. Needs the graph.
  HRESULT ConnectPins(IBaseFilter* from, IBaseFilter* to);
  // Makes the NotifyWindow forget the receiver, then removes both filters and releases every
  // reference. Always S_OK; nothing happens to a graph that is not held.
  HRESULT TeardownGraph();
  // For a stop that may not wait (under the loader lock: an unload while started, or a call from
  // a DllMain; or while the process ends). Makes the NotifyWindow forget the receiver first, as
  // Teardown does, then lets go of every reference without releasing it here: the graph
  // manager's last release stops the graph and waits for a thread of the manager's own, which
  // cannot run while the loader lock is held. kReleaseLater hands each reference to a new thread
  // whose start routine is the object's own IUnknown::Release, so that thread runs no code of
  // this module and starts only once the loader lock is free; a reference whose thread cannot be
  // created is left to the process, since releasing it here could wait under the loader lock.
  // kLeaveToTheProcess, for a process that is ending, keeps them all.
  enum class Abandon { kReleaseLater, kLeaveToTheProcess };
  void AbandonGraph(Abandon how);

 private:
  NotifyWindow& window_;
  Microsoft::WRL::ComPtr<IGraphBuilder> graph_;
  Microsoft::WRL::ComPtr<IDumpNotify> notify_;
  Microsoft::WRL::ComPtr<IBaseFilter> receiver_;
  Microsoft::WRL::ComPtr<IBaseFilter> dump_;
};

#endif
