// SPDX-License-Identifier: MIT
#include "receiver_check.h"

#include <windows.h>
#include <dshow.h>
#include <ks.h>
#include <wrl/client.h>

#include <cstdio>
#include <map>

#include "filter_contracts.h"
#include "paths.h"
#include "register_request.h"
#include "receiver_registers.h"
#include "registry_view.h"
#include "start_failure.h"

using Microsoft::WRL::ComPtr;

namespace {

// In-process and local servers only: CLSCTX_REMOTE_SERVER is left out, so no object of the check
// is created on another machine.
constexpr DWORD kEveryContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// At least four hex digits: 10 gives 0x000A, and a larger value widens instead of being cut
// (0x12345 stays whole). The longest result is ten characters, so it fits text with its
// terminator.
std::string Hex16(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%04X", static_cast<unsigned>(value));
  return text;
}

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string Result(HRESULT result) { return DescribeStartFailure(result); }

std::string Quoted(const std::wstring& text) { return "\"" + PathText(text) + "\""; }

// What the check holds between its links: the receiver's moniker, the two filters, the graph.
class Chain {
 public:
  // The observer is borrowed and must outlive the chain; Add calls it for each line.
  explicit Chain(CheckObserver& observer) : observer_(observer) {}
  // Covers the early returns: when a link fails, RunReceiverCheck leaves without calling TakeDown
  // itself. After a full run this is a second call, which finds the pointers and the window
  // already null.
  ~Chain() { TakeDown(); }

  // Lines collect here in the order they were reported. failed is written by Problem alone, so it
  // keeps its initial value when no link has a problem.
  CheckResult result;

  // The four links must run in this order, each only after the one before returned true. Graph
  // uses the moniker that Receiver found and the filter that DumpFilter created, and Registers
  // queries the receiver that Graph bound; none of them tests these pointers first.
  bool Receiver();
  bool DumpFilter();
  bool Graph();
  bool Registers();
  void TakeDown();

  void Ok(CheckLink link, std::string found) { Add({link, CheckLine::Kind::kOk, std::move(found), {}}); }
  void Detail(CheckLink link, std::string found) { Add({link, CheckLine::Kind::kDetail, std::move(found), {}}); }
  void Note(CheckLink link, std::string found) { Add({link, CheckLine::Kind::kNote, std::move(found), {}}); }
  // Returns false, so that a link can report its problem and stop in one statement. JudgeSamples
  // ignores the value and returns by itself.
  bool Problem(CheckLink link, std::string found, std::string advice) {
    Add({link, CheckLine::Kind::kProblem, std::move(found), std::move(advice)});
    result.failed = link;
    return false;
  }

 private:
  // The observer sees the line at once, so progress appears while a slow link is still running. It
  // must be called before the move, which empties line's strings.
  void Add(CheckLine line) {
    observer_.OnLine(line);
    result.lines.push_back(std::move(line));
  }

  CheckObserver& observer_;
  // Receiver only finds the device; Graph binds it. Keeping the moniker in between lets a device
  // that is listed but does not start be reported under the graph link, with advice of its own.
  ComPtr<IMoniker> moniker_;
  ComPtr<IBaseFilter> receiver_;
  ComPtr<IBaseFilter> dump_;
  // A second interface of the object in dump_, holding its own reference; the filter stays alive
  // until both are released.
  ComPtr<IDumpNotify> notify_;
  ComPtr<IGraphBuilder> graph_;
  HWND window_ = nullptr;
};

// Empty when the device has no property bag or no FriendlyName of string type; the caller then
// prints a substitute. The string is copied before VariantClear frees the BSTR.
std::wstring FriendlyName(IMoniker* moniker) {
  ComPtr<IPropertyBag> bag;
  if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag)))) return {};
  VARIANT name;
  VariantInit(&name);
  std::wstring text;
  if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR) text = name.bstrVal;
  VariantClear(&name);
  return text;
}

// Takes the first device of the category and ignores further ones. Without a device, it separates
// three cases: the category cannot be listed, a receiver exists only for programs of the other
// architecture, or there is none.
bool Chain::Receiver() {
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, kEveryContext, IID_PPV_ARGS(&devices));
  if (FAILED(hr)) {
    return Problem(CheckLink::kReceiver, "the system device enumerator cannot be created: " + Result(hr),
                   "DirectShow is missing or damaged on this system; repair Windows' media features.");
  }
  ComPtr<IEnumMoniker> monikers;
  hr = devices->CreateClassEnumerator(kReceiverDeviceCategory, &monikers, 0);
  // For an empty category CreateClassEnumerator returns S_FALSE, a success code, and leaves
  // monikers null. Testing for S_OK rather than SUCCEEDED keeps Next from being called on a null
  // pointer.
  if (hr == S_OK && monikers->Next(1, &moniker_, nullptr) == S_OK) {
    std::wstring name = FriendlyName(moniker_.Get());
    Ok(CheckLink::kReceiver, (name.empty() ? std::string("a receiver without a name") : Quoted(name)) +
                                 " in the receiver device category");
    return true;
  }
  if (FAILED(hr)) {
    return Problem(CheckLink::kReceiver, "the receiver device category cannot be listed: " + Result(hr),
                   "repair Windows' media features, then install the card's driver again.");
  }
  const std::string category = PathText(GuidText(kReceiverDeviceCategory));
  // A driver installed for the other architecture looks to this program like no driver at all.
  // Looking in the other registry view first gives the user the right package to install instead
  // of advice about the card's slot.
  if (std::optional<OtherView> other = OtherRegistryView()) {
    std::vector<RegisteredFilter> there = CategoryInstances(kReceiverDeviceCategory, other->flag);
    if (!there.empty()) {
      return Problem(CheckLink::kReceiver,
                     "no receiver for " + std::string(ThisArchitecture()) + " programs; " + Quoted(there[0].name) +
                         " is installed for " + other->architecture + " programs only",
                     std::string("use the ") + other->architecture + " package of QuorlinPCIRC (QuorlinPCIRC-...-" +
                         other->architecture + ".msi, or the kit's " + other->architecture +
                         " folder), or install the card's driver for " + ThisArchitecture() + " programs.");
    }
  }
  return Problem(CheckLink::kReceiver, "no receiver device is installed in the receiver device category " + category,
                 "install the card's driver (the TV card should then be listed in Device Manager), and "
                 "check that the card sits firmly in its slot.");
}

// Goes from the registry to the file to the object, so that each failure gets its own advice: not
// registered, registered without a file, file missing, does not create, wrong filter, refuses a
// window. CoCreateInstance alone would blur the first ones into a single error code.
bool Chain::DumpFilter() {
  const std::optional<std::wstring> server = InprocServer(kDumpFilterClsid, 0);
  if (!server) {
    std::string advice = "install QuorlinPCIRC again, or register QuorlinDump.dll with regsvr32.";
    if (std::optional<OtherView> other = OtherRegistryView(); other && InprocServer(kDumpFilterClsid, other->flag)) {
      return Problem(CheckLink::kDumpFilter,
                     std::string("the sample dump filter is registered for ") + other->architecture +
                         " programs only, not for " + ThisArchitecture() + " programs",
                     std::string("install the ") + ThisArchitecture() + " package of QuorlinPCIRC, or register the " +
                         ThisArchitecture() + " QuorlinDump.dll with the " + ThisArchitecture() + " regsvr32.");
    }
    return Problem(CheckLink::kDumpFilter,
                   "the sample dump filter " + PathText(GuidText(kDumpFilterClsid)) + " is not registered", advice);
  }
  const std::wstring file = ExpandedPath(*server);
  if (file.empty()) {
    return Problem(CheckLink::kDumpFilter, "the sample dump filter is registered without a file",
                   "install QuorlinPCIRC again, or register QuorlinDump.dll with regsvr32.");
  }
  // A bare file name is found by the system's search, as COM finds it.
  if (IsFullPath(file) && !FileExists(file)) {
    return Problem(CheckLink::kDumpFilter, "the sample dump filter is registered as " + PathText(file) +
                                               ", and that file is missing",
                   "install QuorlinPCIRC again, which puts the file back, or register QuorlinDump.dll from "
                   "where it is now with regsvr32.");
  }
  // Only this step loads the DLL; a file that exists can still fail here, for instance when a DLL
  // it depends on is missing.
  HRESULT hr = CoCreateInstance(kDumpFilterClsid, nullptr, kEveryContext, IID_PPV_ARGS(&dump_));
  if (FAILED(hr)) {
    return Problem(CheckLink::kDumpFilter, PathText(file) + " does not create the sample dump filter: " + Result(hr),
                   "install QuorlinPCIRC again; if that does not help, attach rcmon --report to a bug report.");
  }
  // The registry entry proves only that something is registered under this class. A filter without
  // IDumpNotify could join the graph but could not be given a window.
  hr = dump_.As(&notify_);
  if (FAILED(hr)) {
    return Problem(CheckLink::kDumpFilter, "the sample dump filter has no IDumpNotify: " + Result(hr),
                   "another program registered a different filter under the dump filter's class; install "
                   "QuorlinPCIRC again.");
  }
  // A message-only window of the system's STATIC class, which spares registering a class. It gives
  // SetNotifyWindow a handle to accept; the check reads no messages from it. TakeDown must destroy
  // it on this same thread, since DestroyWindow fails on any other.
  window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  // The return value has two meanings: negative is a failure code, anything else is the number of
  // the window message the filter will use, which the ok line prints.
  const HRESULT message = notify_->SetNotifyWindow(window_);
  if (message < 0) {
    return Problem(CheckLink::kDumpFilter, "the sample dump filter refuses a window: " + Result(message),
                   "install QuorlinPCIRC again; if that does not help, attach rcmon --report to a bug report.");
  }
  Ok(CheckLink::kDumpFilter, PathText(file) + " creates the sample dump filter, which reports buffers as window "
                             "message " + Hex16(static_cast<uint32_t>(message)));
  return true;
}

// QueryPinInfo returns the owning filter with a reference added; without the Release here, every
// name printed would keep a filter alive. A pin that does not answer is shown as "?".
std::wstring PinName(IPin* pin) {
  PIN_INFO info = {};
  if (FAILED(pin->QueryPinInfo(&info))) return L"?";
  if (info.pFilter != nullptr) info.pFilter->Release();
  return info.achName;
}

// Writes major type, subtype, sample size and format, such as "Stream / None, 40-byte samples,
// format none". The size is printed only for fixed-size samples, because lSampleSize has no
// meaning otherwise.
std::string MediaTypeText(const AM_MEDIA_TYPE& type) {
  // Keyed by the GUID's text because GUID has no ordering for std::map. Built once, at the first
  // call; a GUID not listed here is printed as its text.
  static const std::map<std::wstring, const char*> kKnown = {
      {GuidText(MEDIATYPE_Stream), "Stream"},   {GuidText(MEDIATYPE_Audio), "Audio"},
      {GuidText(MEDIATYPE_Video), "Video"},     {GuidText(MEDIASUBTYPE_None), "None"},
      {GuidText(MEDIASUBTYPE_PCM), "PCM"},      {GuidText(FORMAT_None), "none"},
      {GuidText(FORMAT_WaveFormatEx), "WAVEFORMATEX"}, {GuidText(GUID_NULL), "none"}};
  auto name = [&](const GUID& guid) {
    const std::wstring text = GuidText(guid);
    auto known = kKnown.find(text);
    return known != kKnown.end() ? std::string(known->second) : PathText(text);
  };
  std::string text = name(type.majortype) + " / " + name(type.subtype) + ", " +
                     (type.bFixedSizeSamples ? std::to_string(type.lSampleSize) + "-byte samples" : "variable samples") +
                     ", format " + name(type.formattype);
  return text;
}

// The types a pin offers, for a problem's line.
std::string OfferedTypes(IPin* pin) {
  ComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(&types))) return "it lists no media types";
  std::string text;
  AM_MEDIA_TYPE* type = nullptr;
  unsigned count = 0;
  // At most eight types, to keep the problem's line readable. The count is tested before Next, so
  // no ninth type is fetched and then left unfreed.
  while (count < 8 && types->Next(1, &type, nullptr) == S_OK) {
    text += (count++ == 0 ? "it offers " : "; ") + MediaTypeText(*type);
    // The caller owns what Next hands out: the format block, the optional pUnk reference and the
    // structure itself, each released separately. The structure goes last, as the other two are
    // reached through it.
    if (type->cbFormat != 0) CoTaskMemFree(type->pbFormat);
    if (type->pUnk != nullptr) type->pUnk->Release();
    CoTaskMemFree(type);
  }
  return count == 0 ? "it offers no media type at all" : text;
}

// The filter's free pins of that direction, in enumeration order.
std::vector<ComPtr<IPin>> FreePins(IBaseFilter* filter, PIN_DIRECTION direction) {
  // Stays empty when the pins cannot be enumerated, so the caller reports that like a filter
  // without free pins.
  std::vector<ComPtr<IPin>> free;
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins))) return free;
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION its;
    ComPtr<IPin> peer;
    // A pin counts as free only if ConnectedTo both fails to return S_OK and leaves peer null. A
    // pin whose direction cannot be read is skipped.
    if (SUCCEEDED(pin->QueryDirection(&its)) && its == direction && pin->ConnectedTo(&peer) != S_OK && peer == nullptr) {
      free.push_back(pin);
    }
    pin.Reset();
  }
  return free;
}

// Builds a graph from the receiver and the dump filter and connects them, but does not run it: the
// link proves that the pins agree on a media type, not that data flows.
bool Chain::Graph() {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, kEveryContext, IID_PPV_ARGS(&graph_));
  if (FAILED(hr)) {
    return Problem(CheckLink::kGraph, "the filter graph manager cannot be created: " + Result(hr),
                   "DirectShow is missing or damaged on this system; repair Windows' media features.");
  }
  hr = moniker_->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&receiver_));
  if (FAILED(hr)) {
    return Problem(CheckLink::kGraph, "the receiver does not start: " + Result(hr),
                   "the card's driver is installed but does not run: look for the card in Device Manager, "
                   "restart Windows, or install the driver again.");
  }
  hr = graph_->AddFilter(receiver_.Get(), L"RemoteContrlFilter");
  // Skipped when the receiver could not be added, so hr still holds the first failure for the
  // message.
  if (SUCCEEDED(hr)) hr = graph_->AddFilter(dump_.Get(), L"RemoteContrlDumpFilter");
  if (FAILED(hr)) {
    return Problem(CheckLink::kGraph, "the filters cannot join a graph: " + Result(hr),
                   "attach rcmon --report to a bug report.");
  }
  const std::vector<ComPtr<IPin>> outputs = FreePins(receiver_.Get(), PINDIR_OUTPUT);
  const std::vector<ComPtr<IPin>> inputs = FreePins(dump_.Get(), PINDIR_INPUT);
  if (outputs.empty() || inputs.empty()) {
    return Problem(CheckLink::kGraph,
                   outputs.empty() ? "the receiver has no free output pin" : "the sample dump filter has no free input pin",
                   "the card's driver does not offer what the library needs; install the driver that came with "
                   "the card.");
  }
  // The first pair that joins, as the library pairs them; the first pair's failure otherwise.
  ComPtr<IPin> output = outputs[0], input = inputs[0];
  // Connect may insert further filters between the two pins when they do not agree directly, which
  // is why the peer is examined below.
  hr = graph_->Connect(output.Get(), input.Get());
  // Walks every output and input pair with one index: with 2 outputs and 3 inputs, i = 4 is
  // outputs[1] with inputs[1]. Pair 0 was tried above and is skipped. Later failures do not touch
  // hr, output or input, so the message describes the first pair; the first success replaces all
  // three and ends the loop.
  for (size_t i = 0; FAILED(hr) && i < outputs.size() * inputs.size(); ++i) {
    const ComPtr<IPin>& from = outputs[i / inputs.size()];
    const ComPtr<IPin>& to = inputs[i % inputs.size()];
    if (i != 0 && SUCCEEDED(graph_->Connect(from.Get(), to.Get()))) {
      hr = S_OK;
      output = from;
      input = to;
    }
  }
  if (FAILED(hr)) {
    return Problem(CheckLink::kGraph,
                   "the receiver's pin " + Quoted(PinName(output.Get())) + " does not join the dump filter's " +
                       Quoted(PinName(input.Get())) + ": " + Result(hr) + "; " + OfferedTypes(output.Get()),
                   "the receiver offers no stream that the sample dump filter takes: install the driver and the "
                   "dump filter that came with the card, in the same version.");
  }
  // Read at the dump filter's end, so with a filter in between this is the type the dump filter
  // receives, which may differ from what the receiver sends. The format block and pUnk belong to
  // the caller. A failed query leaves "?" and does not fail the link.
  AM_MEDIA_TYPE type = {};
  std::string joined = "?";
  if (SUCCEEDED(input->ConnectionMediaType(&type))) {
    joined = MediaTypeText(type);
    if (type.cbFormat != 0) CoTaskMemFree(type.pbFormat);
    if (type.pUnk != nullptr) type.pUnk->Release();
  }
  ComPtr<IPin> peer;
  std::string through;
  if (SUCCEEDED(output->ConnectedTo(&peer)) && peer != nullptr) {
    PIN_INFO info = {};
    if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter != nullptr) {
      // The output's direct neighbour is the dump filter unless Connect inserted something. Only
      // that first neighbour is named, even if the path is longer.
      if (info.pFilter != dump_.Get()) {
        FILTER_INFO filter = {};
        if (SUCCEEDED(info.pFilter->QueryFilterInfo(&filter))) {
          through = ", through " + Quoted(filter.achName);
          // QueryFilterInfo adds a reference to the graph; keeping it would leave the filter graph
          // alive after TakeDown.
          if (filter.pGraph != nullptr) filter.pGraph->Release();
        }
      }
      info.pFilter->Release();
    }
  }
  Ok(CheckLink::kGraph, "the receiver's pin " + Quoted(PinName(output.Get())) + " joins the dump filter's " +
                            Quoted(PinName(input.Get())) + through + ", media type " + joined);
  return true;
}

// One register read, as the library makes it; the value or the failing result.
HRESULT ReadRegister(IKsPropertySet* properties, uint32_t reg, uint32_t selector, uint32_t* value) {
  // The one request serves as both instance data and property data of the Get call, and the result
  // is taken from it afterwards. On failure *value is left as it was.
  RegisterRequest request = BuildRegisterRequest(RegisterAccess::kRead, reg, selector, 0);
  DWORD returned = 0;
  const HRESULT hr = properties->Get(kRegisterPropertySet, kRegisterPropertyId, request.InstanceData(),
                                     kRequestViewLength, request.PropertyData(), kRequestViewLength, &returned);
  if (SUCCEEDED(hr)) *value = RegisterRequestResult(request);
  return hr;
}

bool Chain::Registers() {
  ComPtr<IKsPropertySet> properties;
  // The result of As is not needed: properties stays null when the receiver lacks the interface.
  receiver_.As(&properties);
  if (properties == nullptr) {
    return Problem(CheckLink::kRegisters, "the receiver has no register property set (IKsPropertySet)",
                   "the device in the receiver category is not the card's receiver; install the card's driver.");
  }
  struct {
    uint32_t reg;
    uint32_t selector;
    uint32_t value = 0;
    HRESULT hr = S_OK;
  } reads[] = {{kReceiverControlRegister, kReceiverControlSelector}, {kReceiverStatusRegister, kReceiverStatusSelector}};
  std::string found, failed;
  // Both registers are read even if the first fails, so the report shows whether one or both are
  // affected. A single failure fails the link, with the value that could be read added in
  // parentheses.
  for (auto& read : reads) {
    read.hr = ReadRegister(properties.Get(), read.reg, read.selector, &read.value);
    char name[8];
    std::snprintf(name, sizeof(name), "0x%02X", static_cast<unsigned>(read.reg));
    if (SUCCEEDED(read.hr)) {
      found += (found.empty() ? "" : ", ") + std::string(name) + " reads " + Hex32(read.value);
    } else {
      failed += (failed.empty() ? "" : "; ") + std::string("reading ") + name + " fails with " + Result(read.hr);
    }
  }
  if (!failed.empty()) {
    return Problem(CheckLink::kRegisters, failed + (found.empty() ? "" : " (" + found + ")"),
                   "the receiver cannot be re-armed after a button, so keys stop after the first: restart "
                   "Windows, or install the card's driver again.");
  }
  Ok(CheckLink::kRegisters, found);
  return true;
}

// Undoes Receiver, DumpFilter and Graph, after however many of them ran; each step tolerates what
// was never made. Calling it again does nothing.
void Chain::TakeDown() {
  if (graph_ != nullptr) {
    // Removing a filter from the graph also breaks its pin connections, so this comes before the
    // references are dropped.
    if (receiver_ != nullptr) graph_->RemoveFilter(receiver_.Get());
    if (dump_ != nullptr) graph_->RemoveFilter(dump_.Get());
  }
  notify_.Reset();
  receiver_.Reset();
  dump_.Reset();
  graph_.Reset();
  moniker_.Reset();
  // After the dump filter's references are gone, since the filter was given this handle.
  if (window_ != nullptr) DestroyWindow(window_);
  window_ = nullptr;
}

// Zero takes the plural: "0 bytes", "1 byte", "2 bytes".
std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Links 5 to 7, from what the watch saw.
void JudgeSamples(Chain& chain, const SampleWatchSettings& settings, const SampleWatchResult& watch) {
  // A watch that did not start has no samples to judge, and its own failure text becomes the
  // problem. Each further stage is judged only if the one before gave something to judge, so one
  // cause is not reported as several problems.
  if (!watch.started) {
    chain.Problem(CheckLink::kSamples, watch.failure,
                  "the links above are ok, so the library itself does not start: install QuorlinPCIRC again, "
                  "or attach rcmon --report to a bug report.");
    return;
  }
  const auto& buffers = watch.buffers;
  if (buffers.empty()) {
    chain.Problem(CheckLink::kSamples, "no sample buffer came in " + Count(settings.seconds, "second", "seconds"),
                  "point the remote at the card's receiver and press a few buttons while the check waits (rcmon "
                  "--check --timeout SECONDS gives more time); check the remote's batteries and the receiver's "
                  "cable.");
    return;
  }
  // A map keeps the sizes in ascending order. Buffers of 40, 12 and 40 bytes give "3 buffers: 1 of
  // 12 bytes, 2 of 40 bytes". Size alone is no problem at this link; the decoding link judges it.
  std::map<size_t, size_t> sizes;
  for (const WatchedBuffer& buffer : buffers) ++sizes[buffer.bytes.size()];
  std::string bySize;
  for (const auto& [size, count] : sizes) {
    bySize += (bySize.empty() ? ": " : ", ") + std::to_string(count) + " of " + Count(size, "byte", "bytes");
  }
  chain.Ok(CheckLink::kSamples, Count(buffers.size(), "buffer", "buffers") + bySize);

  size_t decoded = 0, wrongLength = 0, short_ = 0;
  std::vector<std::string> details;
  // Every buffer gets a detail line, numbered from 1, whatever its verdict. The details are held
  // back until the counts are known, because the ok or problem line has to come before them.
  for (size_t i = 0; i < buffers.size(); ++i) {
    const BufferView& view = buffers[i].view;
    details.push_back("buffer " + std::to_string(i + 1) + ": " + DescribeDecoding(view));
    if (view.verdict == BufferVerdict::kKey) ++decoded;
    if (view.verdict == BufferVerdict::kNotFortyBytes) ++wrongLength;
    if (view.verdict == BufferVerdict::kTooFewPulses) ++short_;
  }
  // One decoded buffer is enough for the link to pass; the others show up only in the details.
  if (decoded == 0) {
    std::string found = "none of the " + Count(buffers.size(), "buffer", "buffers") + " gives a key";
    if (wrongLength != 0) found += "; " + std::to_string(wrongLength) + " not 40 bytes";
    if (short_ != 0) found += "; " + std::to_string(short_) + " with fewer than 32 pulses";
    std::string advice =
        wrongLength != 0
            ? "the library decodes buffers of exactly 40 bytes; the receiver's driver and the dump filter "
              "deliver another size: install the driver and the dump filter that came with the card."
            : "the remote's signal arrives cut short or disturbed: hold the remote nearer the receiver and "
              "press each button firmly; bright light or a fluorescent lamp near the receiver disturbs it; "
              "try fresh batteries.";
    chain.Problem(CheckLink::kDecoding, found, advice);
    for (std::string& detail : details) chain.Detail(CheckLink::kDecoding, std::move(detail));
    return;
  }
  chain.Ok(CheckLink::kDecoding, std::to_string(decoded) + " of " + Count(buffers.size(), "buffer", "buffers") +
                                     (decoded == 1 ? " gives" : " give") + " a key");
  for (std::string& detail : details) chain.Detail(CheckLink::kDecoding, std::move(detail));

  // The strings were moved out above; clearing drops the emptied ones before the vector is reused
  // for the keys.
  details.clear();
  size_t keys = 0;
  for (size_t i = 0; i < buffers.size(); ++i) {
    const WatchedBuffer& buffer = buffers[i];
    // Only buffers with a code can be expected to produce a key; the rest were explained under
    // decoding.
    if (!buffer.view.code) continue;
    char text[96];
    if (buffer.key) {
      ++keys;
      std::snprintf(text, sizeof(text), "key 0x%02X from buffer %u, %.0f ms after it", static_cast<unsigned>(*buffer.key),
                    static_cast<unsigned>(i + 1), buffer.keyMilliseconds);
    } else {
      std::snprintf(text, sizeof(text), "no key reached the host window for buffer %u", static_cast<unsigned>(i + 1));
    }
    details.push_back(text);
  }
  // The test also keeps the unsigned subtraction from wrapping. With 3 decoded buffers and 2 keys
  // the line reads "1 of 3 codes reached no host window as WM_REMOTE_KEY".
  if (keys < decoded) {
    chain.Problem(CheckLink::kKeys,
                  std::to_string(decoded - keys) + " of " + Count(decoded, "code", "codes") +
                      " reached no host window as WM_REMOTE_KEY",
                  "the library decoded the buffer but posted no key: attach rcmon --report to a bug report.");
  } else {
    chain.Ok(CheckLink::kKeys, Count(keys, "key", "keys") + " reached the host window");
  }
  for (std::string& detail : details) chain.Detail(CheckLink::kKeys, std::move(detail));
}

}  // namespace

const char* CheckLinkName(CheckLink link) {
  switch (link) {
    case CheckLink::kReceiver: return "receiver";
    case CheckLink::kDumpFilter: return "dump filter";
    case CheckLink::kGraph: return "graph";
    case CheckLink::kRegisters: return "registers";
    case CheckLink::kSamples: return "samples";
    case CheckLink::kDecoding: return "decoding";
    case CheckLink::kKeys: return "keys";
  }
  return "?";
}

// The number in front is the enum's own value, so reordering CheckLink would renumber the printed
// lines. A detail carries no number or name, only an indent, and is understood from the link's
// line above it.
std::string FormatCheckLine(const CheckLine& line) {
  const std::string head = std::to_string(static_cast<int>(line.link)) + " " + CheckLinkName(line.link);
  switch (line.kind) {
    case CheckLine::Kind::kOk:
      return head + ": ok: " + line.found;
    case CheckLine::Kind::kProblem:
      return head + ": problem: " + line.found + ". What to do: " + line.advice;
    case CheckLine::Kind::kNote:
      return head + ": " + line.found;
    case CheckLine::Kind::kDetail:
      return "  " + line.found;
  }
  // Reached only by a kind outside the enum; the switch has no default.
  return head;
}

// The calling thread must have COM initialised, or the first CoCreateInstance fails and is
// reported as a receiver problem. If one of the first four links fails, the watch is skipped and
// buffers stays empty.
CheckResult RunReceiverCheck(const SampleWatchSettings& samples, CheckObserver& observer) {
  Chain chain(observer);
  if (chain.Receiver() && chain.DumpFilter() && chain.Graph() && chain.Registers()) {
    // Releases the check's own filters, graph and window before WatchSamples starts, so the check
    // does not hold the receiver while samples are awaited.
    chain.TakeDown();
    // Must come before WatchSamples: the observer gets the prompt at once, while there is still
    // time to press buttons.
    chain.Note(CheckLink::kSamples, "Press a few buttons now (" + Count(samples.seconds, "second", "seconds") + ")");
    SampleWatchResult watch = WatchSamples(samples);
    JudgeSamples(chain, samples, watch);
    // Only after JudgeSamples, which reads these buffers.
    chain.result.buffers = std::move(watch.buffers);
  }
  // A member is not moved implicitly on return; without std::move all lines and buffers would be
  // copied. The chain's destructor runs afterwards and does not touch result.
  return std::move(chain.result);
}
