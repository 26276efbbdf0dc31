// SPDX-License-Identifier: MIT
// The two filters in Wine's own filter graph, found and connected as the library does it:
// system device enumerator, CoCreateInstance, IGraphBuilder::Connect, IMediaControl.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "filter_contracts.h"
#include "filter_test_support.h"
#include "rcsim_identity.h"
#include "receiver_media_type.h"

namespace {

std::vector<uint8_t> Resized(std::vector<uint8_t> bytes, size_t length) {
  bytes.resize(length, 0);
  return bytes;
}

// Whether the flood's first buffer waits for a re-arm before the rest stream.
enum class FirstBuffer { kStreams, kWaitsForReArm };

// `count` buffers of two bytes holding their index, each followed by `arm`, so none waits for a
// re-arm (but the first, when told), and by a wait of `gapMs` when not 0.
std::string FloodScript(unsigned count, unsigned gapMs = 0, FirstBuffer first = FirstBuffer::kStreams) {
  std::string text;
  char line[48];
  for (unsigned i = 0; i < count; ++i) {
    const bool waits = i == 0 && first == FirstBuffer::kWaitsForReArm;
    std::snprintf(line, sizeof(line), waits ? "raw %04X\n" : "raw %04X\narm\n", i);
    text += line;
    if (gapMs != 0) text += "wait " + std::to_string(gapMs) + "\n";
  }
  return text;
}

std::vector<uint8_t> FloodBuffer(unsigned index) {
  return {static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
}

// Whether the samples are the flood's first buffers, in order and without a gap.
::testing::AssertionResult IsFloodPrefix(const std::vector<std::vector<uint8_t>>& samples) {
  for (unsigned i = 0; i < samples.size(); ++i) {
    if (samples[i] != FloodBuffer(i)) return ::testing::AssertionFailure() << "sample " << i << " out of order";
  }
  return ::testing::AssertionSuccess();
}

// Whether the samples are flood buffers in the order sent, the first one first: a window that
// falls behind loses buffers from the middle, never the order.
::testing::AssertionResult IsFloodInOrder(const std::vector<std::vector<uint8_t>>& samples) {
  int previous = -1;
  for (size_t i = 0; i < samples.size(); ++i) {
    const int index = samples[i].size() == 2 ? samples[i][0] << 8 | samples[i][1] : -1;
    if (index <= previous || (i == 0 && index != 0)) {
      return ::testing::AssertionFailure() << "sample " << i << " out of order: buffer " << index
                                           << " after " << previous << ", of " << samples.size();
    }
    previous = index;
  }
  return ::testing::AssertionSuccess();
}

class FilterGraphTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    SetEnvironmentVariableA(kRcSimScriptVariable, nullptr);
    ASSERT_EQ(FindReceiver(&receiver_), S_OK) << "is the simulator registered in the e2e prefix?";
    ASSERT_EQ(receiver_.As(&registers_), S_OK);
    ASSERT_EQ(CreateDumpFilter(&dump_), S_OK);
    ComPtr<IDumpNotify> notify;
    ASSERT_EQ(dump_.As(&notify), S_OK);
    const HRESULT message = notify->SetNotifyWindow(window_.Handle());
    ASSERT_GE(message, 0);
    window_.Listen(static_cast<UINT>(message));
  }

  void TearDown() override {
    output_.Reset();
    input_.Reset();
    control_.Reset();
    if (graph_ != nullptr) EXPECT_LAST_RELEASE(graph_);
    registers_.Reset();
    if (dump_ != nullptr) EXPECT_LAST_RELEASE(dump_);
    if (receiver_ != nullptr) EXPECT_LAST_RELEASE(receiver_);
    CoUninitialize();
  }

  // Both filters in a new graph under the library's names, connected by intelligent connect.
  void BuildGraph() {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph_)), S_OK);
    ASSERT_EQ(graph_->AddFilter(receiver_.Get(), L"RemoteContrlFilter"), S_OK);
    ASSERT_EQ(graph_->AddFilter(dump_.Get(), L"RemoteContrlDumpFilter"), S_OK);
    output_ = FirstPin(receiver_.Get(), PINDIR_OUTPUT);
    input_ = FirstPin(dump_.Get(), PINDIR_INPUT);
    ASSERT_NE(output_, nullptr);
    ASSERT_NE(input_, nullptr);
    ASSERT_EQ(graph_->Connect(output_.Get(), input_.Get()), S_OK);
    ASSERT_EQ(graph_.As(&control_), S_OK);
  }

  // The same with Wine's smart tee (qcap) between them, placed by hand: the dump filter takes the
  // receiver's type directly, so intelligent connect puts nothing in between by itself.
  void BuildGraphThroughTee() {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph_)), S_OK);
    ComPtr<IBaseFilter> tee;
    ASSERT_EQ(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&tee)), S_OK);
    ASSERT_EQ(graph_->AddFilter(receiver_.Get(), L"RemoteContrlFilter"), S_OK);
    ASSERT_EQ(graph_->AddFilter(tee.Get(), L"Tee"), S_OK);
    ASSERT_EQ(graph_->AddFilter(dump_.Get(), L"RemoteContrlDumpFilter"), S_OK);
    output_ = FirstPin(receiver_.Get(), PINDIR_OUTPUT);
    input_ = FirstPin(dump_.Get(), PINDIR_INPUT);
    ComPtr<IPin> teeInput = FirstPin(tee.Get(), PINDIR_INPUT);
    ComPtr<IPin> teeOutput = FirstPin(tee.Get(), PINDIR_OUTPUT);
    ASSERT_NE(teeInput, nullptr);
    ASSERT_NE(teeOutput, nullptr);
    ASSERT_EQ(graph_->Connect(output_.Get(), teeInput.Get()), S_OK);
    ASSERT_EQ(graph_->Connect(teeOutput.Get(), input_.Get()), S_OK);
    ComPtr<IPin> peer;
    ASSERT_EQ(input_->ConnectedTo(&peer), S_OK);
    PIN_INFO info;
    ASSERT_EQ(peer->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, tee.Get()) << "the dump filter is fed by the tee";
    info.pFilter->Release();
    ASSERT_EQ(graph_.As(&control_), S_OK);
  }

  void Run() { ASSERT_TRUE(SUCCEEDED(control_->Run())); }

  bool WaitForSamples(size_t count) {
    return PumpUntil([&] { return window_.Samples().size() >= count; }, kDueMs);
  }

  // With a flood whose first buffer waits for a re-arm: once that buffer is here, the rest
  // stream. However late the dump filter's delivery thread runs, the first buffer is then the
  // first the window gets; a queue that overflows before it is taken would drop it.
  void StreamAfterTheFirstBuffer() {
    ASSERT_TRUE(WaitForSamples(1));
    ReArmReceiver(registers_.Get());
  }

  // Releases the graph while it may run: Wine stops it on this thread as the last reference goes.
  void ReleaseGraph() {
    output_.Reset();
    input_.Reset();
    control_.Reset();
    EXPECT_LAST_RELEASE(graph_);
  }

  SampleWindow window_;
  ComPtr<IBaseFilter> receiver_;
  ComPtr<IKsPropertySet> registers_;
  ComPtr<IBaseFilter> dump_;
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  ComPtr<IPin> output_;
  ComPtr<IPin> input_;
};

TEST_F(FilterGraphTest, DeviceEnumeratorListsTheSimulatorByName) {
  ComPtr<ICreateDevEnum> devices;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices)), S_OK);
  ComPtr<IEnumMoniker> monikers;
  ASSERT_EQ(devices->CreateClassEnumerator(kReceiverDeviceCategory, &monikers, 0), S_OK);
  ComPtr<IMoniker> moniker;
  ASSERT_EQ(monikers->Next(1, &moniker, nullptr), S_OK);
  ComPtr<IPropertyBag> properties;
  ASSERT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&properties)), S_OK);
  VARIANT name;
  VariantInit(&name);
  ASSERT_EQ(properties->Read(L"FriendlyName", &name, nullptr), S_OK);
  ASSERT_EQ(name.vt, VT_BSTR);
  EXPECT_STREQ(name.bstrVal, kRcSimFilterName);
  VariantClear(&name);

  CLSID clsid;
  ASSERT_EQ(receiver_->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kRcSimFilterClsid));
}

// As a capture filter does, so that the graph counts it as a source, not as a renderer.
TEST_F(FilterGraphTest, TheReceiverTellsTheGraphItIsASource) {
  ComPtr<IAMFilterMiscFlags> flags;
  ASSERT_EQ(receiver_.As(&flags), S_OK);
  EXPECT_EQ(flags->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));
  ComPtr<IKsPropertySet> registers;
  EXPECT_EQ(flags.As(&registers), S_OK) << "every interface answers every other";
  ComPtr<IUnknown> fromFlags;
  ComPtr<IUnknown> fromFilter;
  ASSERT_EQ(flags.As(&fromFlags), S_OK);
  ASSERT_EQ(receiver_.As(&fromFilter), S_OK);
  EXPECT_EQ(fromFlags.Get(), fromFilter.Get()) << "one object identity";
}

TEST_F(FilterGraphTest, ConnectJoinsTheFiltersDirectly) {
  BuildGraph();
  ComPtr<IPin> peer;
  ASSERT_EQ(input_->ConnectedTo(&peer), S_OK);
  EXPECT_EQ(peer.Get(), output_.Get()) << "no filter in between";
  AM_MEDIA_TYPE type;
  ASSERT_EQ(input_->ConnectionMediaType(&type), S_OK);
  EXPECT_TRUE(IsReceiverSampleMediaType(type));
  EXPECT_EQ(type.cbFormat, 0u);

  ComPtr<IEnumFilters> filters;
  ASSERT_EQ(graph_->EnumFilters(&filters), S_OK);
  ULONG count = 0;
  for (ComPtr<IBaseFilter> filter; filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK;) ++count;
  EXPECT_EQ(count, 2u);
}

TEST_F(FilterGraphTest, DeliversScriptBuffersInOrderWhileReArmed) {
  ScriptFile script(
      "code 0xA55A3CC3\n"
      "raw 00FFA5\n"
      "length 41\n"
      "code 0x00FF0CF3\n"
      "raw\n"
      "length 39\n"
      "raw 0102\n"
      "code 0x12345678\n");
  window_.ReArmWith(registers_.Get());
  BuildGraph();
  Run();
  ASSERT_TRUE(WaitForSamples(6));
  PumpFor(kQuietMs);
  const std::vector<std::vector<uint8_t>> expected = {
      EncodedCode(0xA55A3CC3), {0x00, 0xFF, 0xA5}, Resized(EncodedCode(0x00FF0CF3), 41),
      {}, Resized({0x01, 0x02}, 39), EncodedCode(0x12345678)};
  EXPECT_EQ(window_.Samples(), expected);
  EXPECT_FALSE(window_.SawNullAddress()) << "an empty buffer still has an address";
  ASSERT_EQ(window_.Requests().size(), 6u * 5u);
  for (const RecordedRequest& request : window_.Requests()) EXPECT_EQ(request.result, S_OK);
}

TEST_F(FilterGraphTest, BuffersPassAnIntermediateFilterInOrder) {
  ScriptFile script("code 0x00FF0CF3\nraw 0102\ncode 0x00FF18E7\n");
  window_.ReArmWith(registers_.Get());
  BuildGraphThroughTee();
  Run();
  ASSERT_TRUE(WaitForSamples(3));
  PumpFor(kQuietMs);
  EXPECT_EQ(window_.Samples(),
            (std::vector<std::vector<uint8_t>>{EncodedCode(0x00FF0CF3), {0x01, 0x02}, EncodedCode(0x00FF18E7)}));
}

TEST_F(FilterGraphTest, ReleasingARunningGraphWithAnIntermediateFilterReturns) {
  ScriptFile script(FloodScript(200, 0, FirstBuffer::kWaitsForReArm));
  window_.SetHandlingDelay(20);
  BuildGraphThroughTee();
  Run();
  StreamAfterTheFirstBuffer();
  ASSERT_TRUE(WaitForSamples(3));
  ReleaseGraph();
  PumpFor(kQuietMs);
  EXPECT_TRUE(IsFloodInOrder(window_.Samples()));
}

TEST_F(FilterGraphTest, ReceiverWithoutReArmSendsOneBuffer) {
  ScriptFile script("code 0x1\ncode 0x2\n");
  BuildGraph();
  Run();
  ASSERT_TRUE(WaitForSamples(1));
  PumpFor(kQuietMs);
  EXPECT_EQ(window_.Samples().size(), 1u);

  ReArmReceiver(registers_.Get());
  ASSERT_TRUE(WaitForSamples(2));
  EXPECT_EQ(window_.Samples()[1], EncodedCode(0x2));
}

TEST_F(FilterGraphTest, InjectedFaultsFailTheRequestsOfTheNextBuffersReArm) {
  ScriptFile script(
      "code 0x1\n"
      "fail get 0xE0\n"
      "fail set 0x2C\n"
      "code 0x2\n"
      "arm\n"
      "code 0x3\n");
  window_.ReArmWith(registers_.Get());
  BuildGraph();
  Run();
  ASSERT_TRUE(WaitForSamples(3));
  PumpFor(kQuietMs);
  EXPECT_EQ(window_.Samples().size(), 3u);

  const HRESULT kFault = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
  const std::vector<RecordedRequest> expected = {
      {false, 0xE0, S_OK}, {true, 0xE0, S_OK}, {true, 0xE0, S_OK}, {false, 0x2C, S_OK}, {true, 0x2C, S_OK},
      {false, 0xE0, kFault}, {false, 0x2C, S_OK}, {true, 0x2C, kFault},
      {false, 0xE0, S_OK}, {true, 0xE0, S_OK}, {true, 0xE0, S_OK}, {false, 0x2C, S_OK}, {true, 0x2C, S_OK}};
  ASSERT_EQ(window_.Requests().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    EXPECT_EQ(window_.Requests()[i].write, expected[i].write);
    EXPECT_EQ(window_.Requests()[i].reg, expected[i].reg);
    EXPECT_EQ(window_.Requests()[i].result, expected[i].result);
  }
}

TEST_F(FilterGraphTest, FailedReArmStopsTheStream) {
  ScriptFile script("code 0x1\nfail set 0xE0\ncode 0x2\ncode 0x3\n");
  window_.ReArmWith(registers_.Get());
  BuildGraph();
  Run();
  ASSERT_TRUE(WaitForSamples(2));
  PumpFor(kQuietMs);
  EXPECT_EQ(window_.Samples().size(), 2u);
}

TEST_F(FilterGraphTest, BuiltInScriptRunsWithoutTheVariable) {
  window_.ReArmWith(registers_.Get());
  BuildGraph();
  Run();
  ASSERT_TRUE(WaitForSamples(3));
  const std::vector<std::vector<uint8_t>> expected = {EncodedCode(0x00FF0CF3), EncodedCode(0x00FF18E7),
                                                      EncodedCode(0x00FF5EA1)};
  EXPECT_EQ(window_.Samples(), expected);
}

// Wine 8's graph manager drops a filter's Run failure, so the error shows in the message on
// stderr and in the simulator's own Run.
TEST_F(FilterGraphTest, BadScriptIsReportedAndNothingStreams) {
  ScriptFile script("code 0x1\nwait soon\n");
  BuildGraph();
  testing::internal::CaptureStderr();
  control_->Run();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "QuorlinRcSim: " + script.Path() + ":2: wait time 'soon' is not a whole number of milliseconds\n");
  EXPECT_EQ(receiver_->Run(0), kRcSimScriptError);
  EXPECT_EQ(kRcSimScriptError, HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
  PumpFor(kQuietMs);
  EXPECT_TRUE(window_.Samples().empty());
}

TEST_F(FilterGraphTest, MissingScriptFileIsReported) {
  SetEnvironmentVariableA(kRcSimScriptVariable, "C:\\no such folder\\keys.rcsim");
  BuildGraph();
  testing::internal::CaptureStderr();
  control_->Run();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "QuorlinRcSim: C:\\no such folder\\keys.rcsim: the script cannot be read\n");
  SetEnvironmentVariableA(kRcSimScriptVariable, nullptr);
  EXPECT_EQ(receiver_->Run(0), kRcSimScriptError);
  PumpFor(kQuietMs);
  EXPECT_TRUE(window_.Samples().empty());
}

TEST_F(FilterGraphTest, StopAfterBadScriptClearsTheError) {
  {
    ScriptFile script("bad\n");
    BuildGraph();
    testing::internal::CaptureStderr();
    control_->Run();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(control_->Stop(), S_OK);
  }
  ScriptFile script("code 0x1\n");
  Run();
  EXPECT_TRUE(WaitForSamples(1));
}

TEST_F(FilterGraphTest, PausedReceiverHoldsItsBuffers) {
  ScriptFile script("code 0x1\ncode 0x2\n");
  BuildGraph();
  Run();
  ASSERT_TRUE(WaitForSamples(1));
  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  ReArmReceiver(registers_.Get());
  PumpFor(kQuietMs);
  EXPECT_EQ(window_.Samples().size(), 1u);
  Run();
  ASSERT_TRUE(WaitForSamples(2));
}

TEST_F(FilterGraphTest, RunAfterStopPlaysTheScriptAgain) {
  ScriptFile script("code 0x1\ncode 0x2\n");
  window_.ReArmWith(registers_.Get());
  BuildGraph();
  Run();
  ASSERT_TRUE(WaitForSamples(2));
  ASSERT_EQ(control_->Stop(), S_OK);
  Run();
  ASSERT_TRUE(WaitForSamples(4));
  EXPECT_EQ(window_.Samples()[2], EncodedCode(0x1));
  EXPECT_EQ(window_.Samples()[3], EncodedCode(0x2));
}

TEST_F(FilterGraphTest, AWindowThatKeepsUpGetsEveryBufferInOrder) {
  constexpr unsigned kCount = 200;
  ScriptFile script(FloodScript(kCount, 5));
  BuildGraph();
  Run();
  ASSERT_TRUE(WaitForSamples(kCount));
  PumpFor(kQuietMs);
  EXPECT_EQ(window_.Samples().size(), kCount);
  EXPECT_TRUE(IsFloodPrefix(window_.Samples()));
}

// The delivery thread is blocked in SendMessage to this thread, which does not pump, when the
// graph stops here; Stop must not wait for it, and the buffer arrives when this thread pumps.
TEST_F(FilterGraphTest, StopOnTheWindowThreadLeavesTheBufferBeingSentToThePump) {
  ScriptFile script("code 0x1\n");
  BuildGraph();
  Run();
  ASSERT_TRUE(AwaitSentMessage(kDueMs));
  EXPECT_TRUE(window_.Samples().empty());
  ASSERT_EQ(control_->Stop(), S_OK);
  PumpFor(kQuietMs);
  ASSERT_EQ(window_.Samples().size(), 1u);
  EXPECT_EQ(window_.Samples()[0], EncodedCode(0x1));
}

TEST_F(FilterGraphTest, ReleasingTheRunningGraphWhileBuffersStreamReturns) {
  ScriptFile script(FloodScript(200, 0, FirstBuffer::kWaitsForReArm));
  window_.SetHandlingDelay(20);
  BuildGraph();
  Run();
  StreamAfterTheFirstBuffer();
  ASSERT_TRUE(WaitForSamples(3));
  ReleaseGraph();
  const size_t delivered = window_.Samples().size();
  PumpFor(kQuietMs);
  EXPECT_LE(window_.Samples().size(), delivered + 1) << "nothing but the buffer being sent, after the graph is gone";
  EXPECT_TRUE(IsFloodInOrder(window_.Samples()));
}

// The graph stops the dump filter first; a source stopped before its renderer must not hang either.
TEST_F(FilterGraphTest, StoppingTheReceiverBeforeTheDumpWhileStreamingReturns) {
  ScriptFile script(FloodScript(200, 0, FirstBuffer::kWaitsForReArm));
  window_.SetHandlingDelay(20);
  BuildGraph();
  Run();
  StreamAfterTheFirstBuffer();
  ASSERT_TRUE(WaitForSamples(3));
  ASSERT_EQ(receiver_->Stop(), S_OK);
  ASSERT_EQ(dump_->Stop(), S_OK);
  const size_t delivered = window_.Samples().size();
  PumpFor(kQuietMs);
  EXPECT_LE(window_.Samples().size(), delivered + 1) << "nothing but the buffer being sent, after the stop";
  EXPECT_TRUE(IsFloodInOrder(window_.Samples()));
  ASSERT_EQ(control_->Stop(), S_OK);
}

TEST_F(FilterGraphTest, StopEndsALongScriptWait) {
  ScriptFile script("wait 3600000\ncode 0x1\n");
  BuildGraph();
  Run();
  PumpFor(100);
  ASSERT_EQ(control_->Stop(), S_OK);
  EXPECT_TRUE(window_.Samples().empty());
}

TEST_F(FilterGraphTest, StopEndsTheWaitForReArm) {
  ScriptFile script("code 0x1\ncode 0x2\n");
  BuildGraph();
  Run();
  ASSERT_TRUE(WaitForSamples(1));
  ReleaseGraph();
  EXPECT_EQ(window_.Samples().size(), 1u);
}

}  // namespace
