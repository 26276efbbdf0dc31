// SPDX-License-Identifier: MIT
#include "filter_test_support.h"

#include <atomic>
#include <fstream>

#include "filter_contracts.h"
#include "fixed_interface.h"
#include "pulse_encoder.h"
#include "rcsim_identity.h"
#include "register_request.h"

namespace {

// Gives the filter tests a window that records samples, the receiver's re-arm sequence, temporary
// script files and COM lookups. A sample message enters the window procedure, which finds its
// object through the window's user data; the object re-arms the receiver, sleeps for the set delay
// and then copies the bytes. The register requests of those re-arms collect in one list, in the
// order they were made. A script reaches the simulator through a process-wide environment
// variable, so one script is in effect at a time.
constexpr wchar_t kWindowClass[] = L"QuorlinFilterTestWnd";
constexpr DWORD kDumpClassContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// Runs for each window built. The class is process-wide, so the first registration's procedure
// stays in force and later calls change nothing.
void RegisterWindowClass(WNDPROC proc) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);  // fails harmlessly once it exists
}

}  // namespace

SampleWindow::SampleWindow() {
  RegisterWindowClass(&SampleWindow::Proc);
  // Message-only: a top-level window would also take the broadcasts of other programs in the
  // prefix, and a test that waits for the dump filter's sent message would take one of theirs.
  window_.reset(CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr));
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Destroying the window sends it messages, and Proc reads members for them. window_ is declared
// first and would otherwise be destroyed last, after the vectors.
SampleWindow::~SampleWindow() { window_.reset(); }

LRESULT CALLBACK SampleWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<SampleWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // A message_ of 0 means that nothing is listened for, and keeps WM_NULL, which is also 0, from
  // counting as a sample.
  if (self != nullptr && self->message_ != 0 && message == self->message_) {
    self->OnSample(reinterpret_cast<const BYTE*>(wParam), lParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void SampleWindow::OnSample(const BYTE* bytes, LPARAM length) {
  if (bytes == nullptr) sawNullAddress_ = true;
  if (receiver_ != nullptr) ReArmReceiver(receiver_, &requests_);
  if (delayMs_ != 0) Sleep(delayMs_);
  // Read only now: the bytes must still be there after the re-arm and the delay.
  if (bytes == nullptr || length < 0) {
    // An empty entry keeps one sample per message, even for a null address or a negative length.
    samples_.emplace_back();
  } else {
    samples_.emplace_back(bytes, bytes + length);
  }
}

namespace {

// Leaves *value untouched on failure, so callers must test the result before using it. The request
// is recorded either way.
HRESULT ReadRegister(IKsPropertySet* receiver, uint32_t reg, uint32_t selector, uint32_t* value,
                     std::vector<RecordedRequest>* requests) {
  RegisterRequest request = BuildRegisterRequest(RegisterAccess::kRead, reg, selector, 0);
  DWORD returned = 0;
  const HRESULT hr = receiver->Get(kRegisterPropertySet, kRegisterPropertyId, request.InstanceData(),
                                   kRequestViewLength, request.PropertyData(), kRequestViewLength, &returned);
  if (requests != nullptr) requests->push_back({false, reg, hr});
  if (SUCCEEDED(hr)) *value = RegisterRequestResult(request);
  return hr;
}

// Returns nothing: a failed write shows only in `requests`, and the re-arm carries on after it.
void WriteRegister(IKsPropertySet* receiver, uint32_t reg, uint32_t selector, uint32_t value,
                   std::vector<RecordedRequest>* requests) {
  RegisterRequest request = BuildRegisterRequest(RegisterAccess::kWrite, reg, selector, value);
  const HRESULT hr = receiver->Set(kRegisterPropertySet, kRegisterPropertyId, request.InstanceData(),
                                   kRequestViewLength, request.PropertyData(), kRequestViewLength);
  if (requests != nullptr) requests->push_back({true, reg, hr});
}

}  // namespace

// With control at 0x78 and status at 0x10, the writes are 0x68, 0x78 and 0x14. That makes five
// recorded requests; if the control read fails there are three, since the status half still runs.
void ReArmReceiver(IKsPropertySet* receiver, std::vector<RecordedRequest>* requests) {
  using namespace fixed;
  uint32_t control = 0;
  if (SUCCEEDED(ReadRegister(receiver, kControlRegister, kControlSelector, &control, requests))) {
    WriteRegister(receiver, kControlRegister, kControlSelector, control & ~kControlArmBit, requests);
    WriteRegister(receiver, kControlRegister, kControlSelector, control | kControlArmBit, requests);
  }
  uint32_t status = 0;
  if (SUCCEEDED(ReadRegister(receiver, kStatusRegister, kStatusSelector, &status, requests))) {
    WriteRegister(receiver, kStatusRegister, kStatusSelector, status | kStatusArmBit, requests);
  }
}

bool AwaitSentMessage(DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    // The high word tells what is in the queue now; the low word tells only what arrived since the
    // last call and would miss a message already seen. Testing before the deadline gives a timeout
    // of 0 one check.
    if ((HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(2);
  }
}

ScriptFile::ScriptFile(const std::string& text) {
  static std::atomic<unsigned> serial{0};
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  // Process ID and counter keep names apart: process 1234 gets quorlin_filters_1234_0.rcsim, then
  // ..._1.rcsim. GetTempPathA ends its path with a backslash.
  path_ = std::string(folder) + "quorlin_filters_" + std::to_string(GetCurrentProcessId()) + "_" +
          std::to_string(serial++) + ".rcsim";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // variable names the file. Binary mode keeps line ends as given.
  std::ofstream(path_, std::ios::binary) << text;
  SetEnvironmentVariableA(kRcSimScriptVariable, path_.c_str());
}

ScriptFile::~ScriptFile() {
  SetEnvironmentVariableA(kRcSimScriptVariable, nullptr);
  DeleteFileA(path_.c_str());
}

HRESULT FindReceiver(ComPtr<IBaseFilter>* receiver) {
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices));
  if (FAILED(hr)) return hr;
  ComPtr<IEnumMoniker> monikers;
  hr = devices->CreateClassEnumerator(kReceiverDeviceCategory, &monikers, 0);
  // An empty category gives S_FALSE and a null enumerator. That is a success code, so it is turned
  // into E_FAIL before anything uses the pointer.
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  ComPtr<IMoniker> moniker;
  if (monikers->Next(1, &moniker, nullptr) != S_OK) return E_FAIL;
  return moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(receiver->ReleaseAndGetAddressOf()));
}

HRESULT CreateDumpFilter(ComPtr<IBaseFilter>* dump) {
  return CoCreateInstance(kDumpFilterClsid, nullptr, kDumpClassContext, IID_PPV_ARGS(dump->ReleaseAndGetAddressOf()));
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  ComPtr<IPin> pin;
  // ReleaseAndGetAddressOf drops the pin of the previous turn, so passing over pins leaks no
  // references.
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION found;
    if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction) return pin;
  }
  return nullptr;
}

std::vector<uint8_t> EncodedCode(uint32_t code) {
  const PulseBuffer buffer = EncodePulseCode(code);
  return {buffer.begin(), buffer.end()};
}
