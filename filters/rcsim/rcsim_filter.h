// SPDX-License-Identifier: MIT
// RcSimFilter: the receiver simulator, a live source filter with one output pin that plays a
// script of sample buffers (rcsim_script.h) and answers the receiver's register requests through
// IKsPropertySet, modelling registers 0xE0 and 0x2C and the re-arm the receiver needs after each
// buffer (ReceiverModel). Like a capture filter, it tells the graph through IAMFilterMiscFlags
// that it is a source (AM_FILTER_MISC_FLAGS_IS_SOURCE), and GetState answers VFW_S_CANT_CUE
// while paused.
//
// The script is read as the filter leaves the stopped state, from the file that the environment
// variable QUORLIN_RCSIM_SCRIPT names, else the built-in demo script is used
// (rcsim_script_source.h); its `type` directive is read as the output pin connects. A script error is
// written to stderr and the debugger output, nothing of the script runs, and Run fails with
// kRcSimScriptError until the filter is stopped. Pause succeeds even so: Wine's graph manager
// does not stop the filters it paused before one failed to pause, and then cannot remove them.
// The script starts when the graph runs, and each stop and start plays it again from the top
// with the receiver at power-on.
//
// Register requests fail with:
//   E_PROP_SET_UNSUPPORTED / E_PROP_ID_UNSUPPORTED   another property set or id
//   E_POINTER                                        no instance or property data
//   HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)    instance data under 12 bytes, property data under 4
//   E_INVALIDARG                                     a register other than 0xE0 (selector 1), 0x2C (selector 0)
//   HRESULT_FROM_WIN32(ERROR_GEN_FAILURE)            a failure the script injected
//
// Threads: the streaming thread plays from Pause to Stop and blocks on the device's condition
// variable, never spinning; Stop ends its play at once, whatever it waits for, and waits only for
// the buffer it is delivering, never for the thread itself to end, which leaves by itself holding
// the DLL loaded (module_thread.h). So the filter may be stopped under the loader lock. Register
// requests are served on the caller's thread under the device's own lock, never the filter lock,
// so they never wait for a state change or for the stream.
#ifndef QUORLIN_FILTERS_RCSIM_FILTER_H
#define QUORLIN_FILTERS_RCSIM_FILTER_H

#include "base_filter.h"
#include "rcsim_identity.h"
#include "rcsim_output_pin.h"
#include "rcsim_script.h"
#include "receiver_device.h"

class RcSimFilter final : public WithInterface<WithInterface<BaseFilter, IKsPropertySet>, IAMFilterMiscFlags> {
 public:
  static HRESULT Create(REFIID riid, void** object);

  // IAMFilterMiscFlags
  ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

  // IKsPropertySet
  HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                                DWORD dataLength) override;
  HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                                DWORD dataLength, DWORD* returned) override;
  HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

  int PinCount() const override { return 1; }
  BasePin* PinAt(int index) override { return index == 0 ? &output_ : nullptr; }

 protected:
  HRESULT OnPause(FILTER_STATE from) override;
  HRESULT OnRun(REFERENCE_TIME start) override;
  HRESULT OnStop() override;
  HRESULT PausedStateResult() const override { return VFW_S_CANT_CUE; }

 private:
  friend ComObjectMaker;

  RcSimFilter();
  ~RcSimFilter() override;

  class StreamClaim;

  static DWORD WINAPI StreamThread(void* start);
  void EndStream();

  RcSimOutputPin output_;
  ReceiverDevice device_;
  RcSimScript script_;       // read by the streaming thread while it runs
  bool scriptFailed_ = false;  // under the filter lock
  StreamClaim* stream_ = nullptr;  // referenced; under the filter lock
};

#endif
