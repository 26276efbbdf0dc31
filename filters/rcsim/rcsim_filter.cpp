// SPDX-License-Identifier: MIT
#include "rcsim_filter.h"

#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "filter_contracts.h"
#include "message_wait.h"
#include "module_thread.h"
#include "rcsim_player.h"
#include "rcsim_script_source.h"
#include "unique_apartment.h"

using Microsoft::WRL::ComPtr;

namespace {

void ReportScriptError(const std::string& error) {
  const std::string line = "QuorlinRcSim: " + error + "\n";
  OutputDebugStringA(line.c_str());
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

HRESULT ResultOf(RequestStatus status) {
  switch (status) {
    case RequestStatus::kOk:
      return S_OK;
    case RequestStatus::kUnknownPropertySet:
      return E_PROP_SET_UNSUPPORTED;
    case RequestStatus::kUnknownPropertyId:
      return E_PROP_ID_UNSUPPORTED;
    case RequestStatus::kNullPointer:
      return E_POINTER;
    case RequestStatus::kTooShort:
      return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    case RequestStatus::kUnknownRegister:
      return E_INVALIDARG;
    case RequestStatus::kInjectedFault:
      return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
  }
  return E_FAIL;
}

PropertyRequest MakeRequest(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                            DWORD dataLength) {
  PropertyRequest request;
  static_assert(sizeof(GUID) == sizeof(request.set));
  std::memcpy(request.set.data(), &set, sizeof(GUID));
  request.id = id;
  request.instance = static_cast<const uint8_t*>(instance);
  request.instanceLength = instanceLength;
  request.data = static_cast<uint8_t*>(data);
  request.dataLength = dataLength;
  return request;
}

// Sends each script buffer as one media sample from the output pin's allocator.
class PinSink final : public RcSimSink {
 public:
  explicit PinSink(OutputPin& pin) : pin_(pin) {}

  bool Send(const std::vector<uint8_t>& bytes) override {
    ComPtr<IMediaSample> sample;
    if (FAILED(pin_.GetDeliveryBuffer(&sample))) return false;
    BYTE* target = nullptr;
    if (FAILED(sample->GetPointer(&target)) || sample->GetSize() < static_cast<long>(bytes.size())) return false;
    if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
    if (FAILED(sample->SetActualDataLength(static_cast<long>(bytes.size())))) return false;
    sample->SetSyncPoint(TRUE);
    return pin_.Deliver(sample.Get()) == S_OK;
  }

 private:
  OutputPin& pin_;
};

}  // namespace

// One streaming thread's claim on the filter, shared by the filter and the thread. The thread
// plays only if it claims the stream before the filter gives it up, and sets `done` once it no
// longer touches the filter. A thread not yet started when the stream ends (it may wait for the
// loader lock to start) finds the stream given up and leaves without touching the filter.
class RcSimFilter::StreamClaim {
 public:
  static StreamClaim* Create(RcSimFilter* filter) {
    StreamClaim* claim = new (std::nothrow) StreamClaim(filter);
    if (claim != nullptr && !claim->done_) {
      claim->Release();
      return nullptr;
    }
    return claim;
  }

  void AddRef() { InterlockedIncrement(&refs_); }
  void Release() {
    if (InterlockedDecrement(&refs_) == 0) delete this;
  }

  // The thread's side: the filter to play for, or null when the stream was given up.
  RcSimFilter* Claim() {
    return InterlockedCompareExchange(&state_, kPlaying, kUnclaimed) == kUnclaimed ? filter_ : nullptr;
  }
  void Done() { SetEvent(done_.get()); }

  // The filter's side: returns once no thread touches the filter any more.
  void GiveUp() {
    if (InterlockedCompareExchange(&state_, kGivenUp, kUnclaimed) == kUnclaimed) return;
    // A downstream filter may be sending to this thread's windows from the streaming thread.
    WaitDispatchingSentMessages(done_.get());
  }

 private:
  static constexpr LONG kUnclaimed = 0;
  static constexpr LONG kPlaying = 1;
  static constexpr LONG kGivenUp = 2;

  explicit StreamClaim(RcSimFilter* filter)
      : filter_(filter), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~StreamClaim() = default;

  LONG refs_ = 1;
  LONG state_ = kUnclaimed;
  RcSimFilter* const filter_;
  const win32::unique_handle done_;
};

// The script's broken requests fail from the start, before any graph runs.
RcSimFilter::RcSimFilter() : WithInterface(kRcSimFilterClsid), output_(this) {
  device_.Reset(LoadConfiguredScript().brokenRequests);
}

RcSimFilter::~RcSimFilter() { EndStream(); }

HRESULT RcSimFilter::Create(REFIID riid, void** object) {
  const ComPtr<RcSimFilter> filter = MakeComObject<RcSimFilter>();
  if (filter == nullptr) return E_OUTOFMEMORY;
  return filter->QueryInterface(riid, object);
}

HRESULT RcSimFilter::Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                         DWORD dataLength) {
  return ResultOf(device_.Set(MakeRequest(set, id, instance, instanceLength, data, dataLength)));
}

HRESULT RcSimFilter::Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                         DWORD dataLength, DWORD* returned) {
  size_t count = 0;
  const HRESULT hr = ResultOf(device_.Get(MakeRequest(set, id, instance, instanceLength, data, dataLength), &count));
  if (returned != nullptr) *returned = static_cast<DWORD>(count);
  return hr;
}

HRESULT RcSimFilter::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (support == nullptr) return E_POINTER;
  if (!IsEqualGUID(set, kRegisterPropertySet)) return E_PROP_SET_UNSUPPORTED;
  if (id != kRegisterPropertyId) return E_PROP_ID_UNSUPPORTED;
  *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
  return S_OK;
}

HRESULT RcSimFilter::OnPause(FILTER_STATE from) {
  if (from != State_Stopped) {
    device_.SetRunning(false);
    return S_OK;
  }
  RcSimScript script = LoadConfiguredScript();
  device_.Reset(script.brokenRequests);
  scriptFailed_ = !script.ok;
  if (scriptFailed_) {
    ReportScriptError(script.error);
    return S_OK;
  }
  script_ = std::move(script);
  StreamClaim* claim = StreamClaim::Create(this);
  if (claim == nullptr) return E_OUTOFMEMORY;
  claim->AddRef();
  const HRESULT hr = StartModuleThread(&RcSimFilter::StreamThread, claim);
  if (FAILED(hr)) {
    claim->Release();
    claim->Release();
    return hr;
  }
  stream_ = claim;
  return S_OK;
}

HRESULT RcSimFilter::OnRun(REFERENCE_TIME) {
  if (scriptFailed_) return kRcSimScriptError;
  device_.SetRunning(true);
  return S_OK;
}

HRESULT RcSimFilter::OnStop() {
  EndStream();
  return S_OK;
}

void RcSimFilter::EndStream() {
  if (stream_ == nullptr) return;
  device_.RequestStop();
  stream_->GiveUp();
  stream_->Release();
  stream_ = nullptr;
}

DWORD WINAPI RcSimFilter::StreamThread(void* start) {
  StreamClaim* claim = static_cast<StreamClaim*>(start);
  // COM is set up and torn down outside the claim: neither is waited for.
  const win32::unique_apartment com(COINIT_MULTITHREADED);
  if (RcSimFilter* filter = claim->Claim()) {
    PinSink sink(filter->output_);
    PlayRcSimScript(filter->script_, filter->device_, sink);
    claim->Done();
  }
  claim->Release();
  return 0;
}
