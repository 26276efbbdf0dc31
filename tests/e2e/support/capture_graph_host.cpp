// SPDX-License-Identifier: MIT
#include "capture_graph_host.h"

#include <cstring>

#include "receiver_registers.h"

using Microsoft::WRL::ComPtr;

namespace {

// Builds and runs a DirectShow graph from the first receiver device to a dump filter, and keeps a
// copy of each buffer the dump filter reports. Start creates both filters, gives the dump filter a
// message-only window and keeps the message number it answers with, then connects the pins and
// runs the graph. WindowProc finds its host through the window's user data and appends to the
// buffer list, so the owning thread must pump messages for anything to arrive. The register
// functions work apart from the host, on any property set pointer passed to them.
const wchar_t kGraphHostClassName[] = L"QuorlinE2eGraphHost";

// The request block: a KSPROPERTY header (set, id, flags), then selector, register and value.
constexpr size_t kRequestSize = 64;
// The header is a 16-byte GUID, a 4-byte id and then the flags, which puts the request kind at
// offset 20.
constexpr size_t kKindOffset = 20;
constexpr size_t kSelectorOffset = 24;
constexpr size_t kRegisterOffset = 28;
constexpr size_t kValueOffset = 32;
// The property instance starts right behind the 24-byte header, so it begins with the selector.
constexpr size_t kInstanceOffset = 24;
// An instance view of 40 bytes from offset 24 ends at 64, exactly the end of the block.
constexpr DWORD kViewLength = 40;
constexpr DWORD kKindGet = 1;
constexpr DWORD kKindSet = 2;

// The whole block starts as zeros, so the property id at offset 16 and the bytes after the value
// stay 0.
struct Request {
  alignas(8) BYTE bytes[kRequestSize] = {};

  Request(DWORD kind, DWORD reg, DWORD selector, DWORD value) {
    std::memcpy(bytes, &kRegisterPropertySet, sizeof(GUID));
    Put(kKindOffset, kind);
    // Any nonzero selector is sent as 1.
    Put(kSelectorOffset, selector != 0 ? 1 : 0);
    Put(kRegisterOffset, reg);
    Put(kValueOffset, value);
  }
  void Put(size_t offset, DWORD word) { std::memcpy(bytes + offset, &word, sizeof(word)); }
  // Reads the start of the block, where a get leaves its answer over the GUID. It has meaning only
  // after a successful Get.
  DWORD Result() const {
    DWORD word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
  }
};

// Finds the first pin of the given direction. The caller receives the reference that Detach gives
// up and must release it; on failure the output is left untouched.
HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** found) {
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> pin;
  // ReleaseAndGetAddressOf drops the previous pin before the next is stored, so pins that do not
  // match are not leaked.
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION pinDirection;
    if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
      *found = pin.Detach();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

}  // namespace

CaptureGraphHost::CaptureGraphHost() {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &CaptureGraphHost::WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kGraphHostClassName;
  // The result is ignored because a second host in the same process finds the class already
  // registered. Whether the window can be created is what counts, and Start checks that.
  RegisterClassExW(&windowClass);
  window_.reset(CreateWindowExW(0, kGraphHostClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), this));
}

CaptureGraphHost::~CaptureGraphHost() {
  // The graph stops while the window still exists, and the window goes while the object is still
  // whole, since destroying it calls WindowProc with this pointer.
  Stop();
  window_.reset();
}

HRESULT CaptureGraphHost::Start() {
  if (!window_) return E_FAIL;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&graph_));
  if (FAILED(hr)) return hr;

  ComPtr<ICreateDevEnum> devices;
  hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                        IID_PPV_ARGS(&devices));
  if (FAILED(hr)) return hr;
  ComPtr<IEnumMoniker> monikers;
  hr = devices->CreateClassEnumerator(kReceiverDeviceCategory, &monikers, 0);
  // An empty device category gives S_FALSE and no enumerator. Returned as it is, it would pass for
  // success, so it becomes E_FAIL.
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  ComPtr<IMoniker> moniker;
  if (monikers->Next(1, &moniker, nullptr) != S_OK) return E_FAIL;
  hr = moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&receiver_));
  if (FAILED(hr)) return hr;
  hr = receiver_.As(&registers_);
  if (FAILED(hr)) return hr;

  hr = CoCreateInstance(kDumpFilterClsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dump_));
  if (FAILED(hr)) return hr;
  ComPtr<IDumpNotify> notify;
  hr = dump_.As(&notify);
  if (FAILED(hr)) return hr;
  hr = notify->SetNotifyWindow(window_.get());
  if (FAILED(hr)) return hr;
  // On success the filter returns its message number as the result itself. It is stored before the
  // graph runs, so that the first notification is already recognised.
  notifyMessage_ = static_cast<UINT>(hr);

  hr = graph_->AddFilter(receiver_.Get(), L"Receiver");
  if (FAILED(hr)) return hr;
  hr = graph_->AddFilter(dump_.Get(), L"Dump");
  if (FAILED(hr)) return hr;
  ComPtr<IPin> output, input;
  hr = FindPin(receiver_.Get(), PINDIR_OUTPUT, &output);
  if (FAILED(hr)) return hr;
  hr = FindPin(dump_.Get(), PINDIR_INPUT, &input);
  if (FAILED(hr)) return hr;
  hr = graph_->Connect(output.Get(), input.Get());
  if (FAILED(hr)) return hr;

  ComPtr<IMediaControl> control;
  hr = graph_.As(&control);
  if (FAILED(hr)) return hr;
  return control->Run();
}

// Releases everything Start made, even after a Start that failed halfway, and returns S_OK when
// there was no graph. The recorded buffers stay readable.
HRESULT CaptureGraphHost::Stop() {
  HRESULT hr = S_OK;
  if (graph_) {
    ComPtr<IMediaControl> control;
    if (SUCCEEDED(graph_.As(&control))) hr = control->Stop();
    if (receiver_) graph_->RemoveFilter(receiver_.Get());
    if (dump_) graph_->RemoveFilter(dump_.Get());
  }
  registers_.Reset();
  dump_.Reset();
  receiver_.Reset();
  graph_.Reset();
  notifyMessage_ = 0;
  return hr;
}

LRESULT CALLBACK CaptureGraphHost::WindowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  // The host's pointer arrives with this message. Messages sent earlier in the window's creation
  // find null and go to the default handler.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<CaptureGraphHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // The test for 0 matters because message number 0 is WM_NULL, which would otherwise count as a
  // notification before Start or after Stop.
  if (self != nullptr && self->notifyMessage_ != 0 && message == self->notifyMessage_) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(wParam);
    // A null pointer or a length of zero or less is recorded as an empty buffer. Otherwise the
    // bytes are copied before the handler returns, so the record does not depend on the sender's
    // memory.
    const size_t count = lParam > 0 && bytes != nullptr ? static_cast<size_t>(lParam) : 0;
    self->buffers_.emplace_back(bytes, bytes + count);
    return 0;
  }
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  return DefWindowProcW(window, message, wParam, lParam);
}

HRESULT ReadReceiverRegister(IKsPropertySet* registers, DWORD reg, DWORD selector, DWORD* value) {
  Request request(kKindGet, reg, selector, 0);
  DWORD returned = 0;
  // The same block serves as instance and as output, so the answer overwrites the request. On
  // failure *value keeps what the caller had.
  HRESULT hr = registers->Get(kRegisterPropertySet, 0, request.bytes + kInstanceOffset,
                              kViewLength, request.bytes, kViewLength, &returned);
  if (SUCCEEDED(hr)) *value = request.Result();
  return hr;
}

HRESULT WriteReceiverRegister(IKsPropertySet* registers, DWORD reg, DWORD selector, DWORD value) {
  Request request(kKindSet, reg, selector, value);
  return registers->Set(kRegisterPropertySet, 0, request.bytes + kInstanceOffset, kViewLength,
                        request.bytes, kViewLength);
}

// Each step runs only if the one before succeeded, so hr ends as the first failure. A control
// value of 0x13 is written as 0x03 and, after the pause, as 0x13, both from the single reading.
HRESULT ReArmWithOwnRequests(IKsPropertySet* registers) {
  DWORD control = 0;
  HRESULT hr = ReadReceiverRegister(registers, 0xE0, 1, &control);
  if (SUCCEEDED(hr)) hr = WriteReceiverRegister(registers, 0xE0, 1, control & ~0x10u);
  if (SUCCEEDED(hr)) Sleep(kReArmPauseMs);
  if (SUCCEEDED(hr)) hr = WriteReceiverRegister(registers, 0xE0, 1, control | 0x10u);
  DWORD status = 0;
  if (SUCCEEDED(hr)) hr = ReadReceiverRegister(registers, 0x2C, 0, &status);
  if (SUCCEEDED(hr)) hr = WriteReceiverRegister(registers, 0x2C, 0, status | 0x04u);
  return hr;
}
