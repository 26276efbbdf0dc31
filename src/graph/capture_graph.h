// The capture graph: the receiver device filter of the card's driver streaming into the sample
// dump filter. PciRemoteControl (boundary/backend.h) builds it with BuildGraph, which uses
// FindReceiverDevice and ConnectPins, and takes it down with TeardownGraph; each has its own file
// here.
//
// Every object is created in the calling thread's apartment, which the host has initialised;
// the library never initialises COM. The graph's streaming threads reach the library only as
// window messages to its NotifyWindow.
#ifndef QUORLIN_GRAPH_CAPTURE_GRAPH_H
#define QUORLIN_GRAPH_CAPTURE_GRAPH_H

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "filter_contracts.h"

// Class context of every creation: in-process server, in-process handler or local server.
constexpr DWORD kGraphClassContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
static_assert(kGraphClassContext == 7, "hosts' filters are registered for this context");

// The filters' names in the graph, as graph tools show them ("Contrl" is how they are known).
inline constexpr wchar_t kReceiverFilterName[] = L"RemoteContrlFilter";
inline constexpr wchar_t kDumpFilterName[] = L"RemoteContrlDumpFilter";

#endif
