// SPDX-License-Identifier: MIT
// CaptureGraphHost: a host that builds the capture graph itself, from the filters' contracts
// alone, and takes the dump filter's notifications at its own window. It decodes nothing and
// re-arms the receiver only when a test says so, which shows what the receiver does for a
// library that does not re-arm it. Its register requests are an oracle independent of the
// product: the 64-byte request block is encoded here by hand, not with the library's encoder.
//
// Ownership: owns the graph, both filters and its window; the destructor stops the graph and
// releases them. Thread affinity: one thread with COM initialised, which pumps its messages.
#ifndef QUORLIN_TESTS_E2E_CAPTURE_GRAPH_HOST_H
#define QUORLIN_TESTS_E2E_CAPTURE_GRAPH_HOST_H

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

#include "filter_contracts.h"
#include "unique_any.h"

class CaptureGraphHost {
 public:
  CaptureGraphHost();
  ~CaptureGraphHost();
  CaptureGraphHost(const CaptureGraphHost&) = delete;
  CaptureGraphHost& operator=(const CaptureGraphHost&) = delete;

  // Builds the receiver-to-dump graph and runs it. The first failing call's result.
  HRESULT Start();
  HRESULT Stop();

  // Each buffer reported so far, as delivered.
  const std::vector<std::vector<uint8_t>>& Buffers() const { return buffers_; }
  UINT NotifyMessage() const { return notifyMessage_; }
  IKsPropertySet* Registers() const { return registers_.Get(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  win32::unique_hwnd window_;
  UINT notifyMessage_ = 0;
  std::vector<std::vector<uint8_t>> buffers_;
  Microsoft::WRL::ComPtr<IGraphBuilder> graph_;
  Microsoft::WRL::ComPtr<IBaseFilter> receiver_;
  Microsoft::WRL::ComPtr<IBaseFilter> dump_;
  Microsoft::WRL::ComPtr<IKsPropertySet> registers_;
};

// One request to the receiver's register property set, in its 64-byte request format.
HRESULT ReadReceiverRegister(IKsPropertySet* registers, DWORD reg, DWORD selector, DWORD* value);
HRESULT WriteReceiverRegister(IKsPropertySet* registers, DWORD reg, DWORD selector, DWORD value);
// The library's re-arm through those requests: read 0xE0, write it with bit 4 clear, pause
// kReArmPauseMs, write it with bit 4 set; read 0x2C, write it with bit 2 set. Stops at the first
// failing request; its result.
HRESULT ReArmWithOwnRequests(IKsPropertySet* registers);

#endif
