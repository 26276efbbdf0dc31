// SPDX-License-Identifier: MIT
// The dump filter on its own: its interfaces and pin, and its delivery of samples that the test
// hands to its IMemInputPin from buffers of Wine's memory allocator.
#include <gtest/gtest.h>

#include <cstring>

#include "dropped_samples_export.h"
#include "filter_contracts.h"
#include "filter_test_support.h"
#include "receiver_media_type.h"
#include "sample_delivery.h"

#include <mmreg.h>

namespace {

// Room for the largest sample a test sends.
constexpr long kAllocatorBufferBytes = 8192;
constexpr size_t kQueueLength = kDeliveryQueueLength;

// The count belongs to the process, not to one filter, and earlier tests may have raised it, so
// tests compare two readings rather than expect a fixed number.
ULONG DroppedInProcess() {
  const HMODULE dump = GetModuleHandleW(L"QuorlinDump.dll");
  if (dump == nullptr) return 0;
  const auto dropped = reinterpret_cast<DumpDroppedSamplesFunction>(
      reinterpret_cast<void*>(GetProcAddress(dump, kDumpDroppedSamplesExport)));
  // The largest value sets a missing export apart from a count of 0.
  return dropped != nullptr ? dropped() : ~0u;
}

// Carries the filter to the stopping thread and the result back. It lives on the test's stack, so
// the test must not return before that thread has ended.
struct StopCall {
  IBaseFilter* filter;
  HRESULT result;
};

// Calls the filter through the plain pointer, without marshalling, so that Stop runs on this
// thread and not on the window's.
DWORD WINAPI StopOnThisThread(void* parameter) {
  auto* call = static_cast<StopCall*>(parameter);
  call->result = call->filter->Stop();
  return 0;
}

// One-byte samples with the values first to last, both included: 3 and 5 give {3}, {4}, {5}. The
// counter is wider than a byte so that a last of 255 still ends the loop.
std::vector<std::vector<uint8_t>> Numbered(uint8_t first, uint8_t last) {
  std::vector<std::vector<uint8_t>> samples;
  for (unsigned i = first; i <= last; ++i) samples.push_back({static_cast<uint8_t>(i)});
  return samples;
}

// Gives each test a stopped dump filter connected to no other pin, a window on the test's own
// thread and an allocator for samples. Because the window shares the test's thread, a sample
// reaches it only when the test pumps, which lets a test hold a delivery in progress for as long
// as it needs.
class DumpFilterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CreateDumpFilter(&dump_), S_OK);
    ASSERT_EQ(dump_.As(&notify_), S_OK);
    const HRESULT message = notify_->SetNotifyWindow(window_.Handle());
    // The success value is itself the message number, so any result that is not negative can be
    // used as one. The window must know it before the first sample is sent.
    ASSERT_GE(message, 0);
    window_.Listen(static_cast<UINT>(message));
    input_ = FirstPin(dump_.Get(), PINDIR_INPUT);
    ASSERT_NE(input_, nullptr);
    ASSERT_EQ(input_.As(&samples_), S_OK);

    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&allocator_)), S_OK);
    // Eight buffers, aligned to 1 byte and without a prefix. GetBuffer waits when all are out, so
    // a test that sends more than eight samples without pumping also depends on Receive keeping no
    // reference to a sample.
    ALLOCATOR_PROPERTIES request = {8, kAllocatorBufferBytes, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
    // GetBuffer fails until the allocator is committed.
    ASSERT_EQ(allocator_->Commit(), S_OK);
  }

  // The null checks are for a SetUp that stopped at a failed assertion. The other interfaces of
  // the filter are released first, so that the release of dump_ can be the last one, and COM is
  // closed only after them all.
  void TearDown() override {
    if (allocator_ != nullptr) allocator_->Decommit();
    allocator_.Reset();
    if (dump_ != nullptr) dump_->Stop();
    samples_.Reset();
    input_.Reset();
    notify_.Reset();
    if (dump_ != nullptr) EXPECT_LAST_RELEASE(dump_);
    CoUninitialize();
  }

  // Hands one sample to the dump filter, then overwrites the sample's bytes: what the window
  // sees must be the filter's copy.
  HRESULT Send(const std::vector<uint8_t>& bytes) {
    ComPtr<IMediaSample> sample;
    HRESULT hr = allocator_->GetBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* target = nullptr;
    sample->GetPointer(&target);
    // An empty vector may have a null data pointer, which memcpy must not get even for 0 bytes. A
    // sample may not exceed kAllocatorBufferBytes.
    if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
    // Sets the length apart from the buffer's size; the filter has to go by this one, also when it
    // is 0.
    sample->SetActualDataLength(static_cast<long>(bytes.size()));
    hr = samples_->Receive(sample.Get());
    std::memset(target, 0xEE, static_cast<size_t>(sample->GetSize()));
    return hr;
  }

  // Declared first and so destroyed last, after the pointers to the filter that sends to it.
  SampleWindow window_;
  ComPtr<IBaseFilter> dump_;
  ComPtr<IDumpNotify> notify_;
  ComPtr<IPin> input_;
  ComPtr<IMemInputPin> samples_;
  ComPtr<IMemAllocator> allocator_;
};

TEST_F(DumpFilterTest, SetNotifyWindowReturnsTheRegisteredMessage) {
  const UINT expected = RegisterWindowMessageW(L"QuorlinDumpSample");
  // Registered messages are numbered from 0xC000, while a failed registration gives 0, so this
  // also rules out failure.
  ASSERT_GE(expected, 0xC000u);
  EXPECT_EQ(notify_->SetNotifyWindow(window_.Handle()), static_cast<HRESULT>(expected));
  // Taking the window away reports the same number as setting one.
  EXPECT_EQ(notify_->SetNotifyWindow(nullptr), static_cast<HRESULT>(expected));
}

TEST_F(DumpFilterTest, AnswersItsInterfacesAndClass) {
  ComPtr<IMediaFilter> mediaFilter;
  EXPECT_EQ(dump_.As(&mediaFilter), S_OK);
  ComPtr<IPersist> persist;
  ASSERT_EQ(dump_.As(&persist), S_OK);
  CLSID clsid;
  ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kDumpFilterClsid));
  // COM promises equal pointers for one object only for IUnknown, so both interfaces are asked for
  // it before the comparison.
  ComPtr<IUnknown> fromNotify;
  ComPtr<IUnknown> fromFilter;
  ASSERT_EQ(notify_.As(&fromNotify), S_OK);
  ASSERT_EQ(dump_.As(&fromFilter), S_OK);
  EXPECT_EQ(fromNotify.Get(), fromFilter.Get()) << "one object identity";
  ComPtr<IKsPropertySet> none;
  EXPECT_EQ(dump_.As(&none), E_NOINTERFACE);
}

TEST_F(DumpFilterTest, HasOneInputPinThatProposesNoType) {
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(dump_->EnumPins(&pins), S_OK);
  IPin* all[2] = {};
  ULONG fetched = 0;
  // Two pins are asked for so that S_FALSE with one fetched proves there is no second.
  EXPECT_EQ(pins->Next(2, all, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  // Next hands over a reference; kept, it would spoil the last-release check in TearDown.
  all[0]->Release();

  PIN_INFO info;
  ASSERT_EQ(input_->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(info.dir, PINDIR_INPUT);
  EXPECT_STREQ(info.achName, L"Input");
  EXPECT_EQ(info.pFilter, dump_.Get());
  // QueryPinInfo adds a reference to the filter it names, which the caller has to release.
  info.pFilter->Release();
  ComPtr<IPin> found;
  EXPECT_EQ(dump_->FindPin(L"Input", &found), S_OK);
  EXPECT_EQ(found.Get(), input_.Get());

  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(input_->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* type = nullptr;
  EXPECT_EQ(types->Next(1, &type, nullptr), S_FALSE) << "the connection takes the output pin's type";

  ComPtr<IPin> peer;
  EXPECT_EQ(input_->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
}

// One media type to offer. formatBytes is the length of the format block that the test fills in; 0
// means no block at all.
struct OfferedType {
  const char* name;
  GUID major;
  GUID subtype;
  GUID format;
  ULONG formatBytes;
  BOOL fixedSize;
  ULONG sampleSize;
};

class DumpFilterTypeTest : public DumpFilterTest, public testing::WithParamInterface<OfferedType> {};

// A real driver's pin offers a type of its own; the window decides what the bytes are.
TEST_P(DumpFilterTypeTest, AcceptsTheType) {
  const OfferedType& offered = GetParam();
  // Filler instead of a real format, so a filter that checked the block's contents would refuse
  // the type.
  std::vector<BYTE> format(offered.formatBytes, 0x5A);
  AM_MEDIA_TYPE type;
  std::memset(&type, 0, sizeof(type));
  type.majortype = offered.major;
  type.subtype = offered.subtype;
  type.formattype = offered.format;
  type.cbFormat = offered.formatBytes;
  // With no bytes the pointer is null, so FormatTypeWithoutBlock names a format but brings none.
  type.pbFormat = format.empty() ? nullptr : format.data();
  type.bFixedSizeSamples = offered.fixedSize;
  type.lSampleSize = offered.sampleSize;
  EXPECT_EQ(input_->QueryAccept(&type), S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Types, DumpFilterTypeTest,
    testing::Values(
        OfferedType{"Receiver", MEDIATYPE_Stream, kReceiverSamplesSubtype, FORMAT_None, 0, TRUE, 40},
        OfferedType{"StreamNone", MEDIATYPE_Stream, MEDIASUBTYPE_None, GUID_NULL, 0, TRUE, 40},
        OfferedType{"VariableSize", MEDIATYPE_Stream, MEDIASUBTYPE_None, FORMAT_None, 0, FALSE, 0},
        OfferedType{"WaveFormat", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX),
                    TRUE, 1},
        OfferedType{"VideoFormat", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER),
                    TRUE, 320 * 240 * 3},
        OfferedType{"FormatTypeWithoutBlock", MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo, 0, FALSE, 0},
        OfferedType{"AllNull", GUID_NULL, GUID_NULL, GUID_NULL, 0, FALSE, 0},
        OfferedType{"DriverPrivate", {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}},
                    {0x9ABCDEF0, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}},
                    {0x0FEDCBA9, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}}, 3, TRUE, 12}),
    [](const testing::TestParamInfo<OfferedType>& param) { return param.param.name; });

TEST_F(DumpFilterTest, RefusesSamplesWhileStopped) {
  EXPECT_EQ(Send(EncodedCode(0x1)), VFW_E_WRONG_STATE);
  // Gives a sample that was delivered in spite of the refusal time to show up before the check.
  PumpFor(kQuietMs);
  EXPECT_TRUE(window_.Samples().empty());
}

TEST_F(DumpFilterTest, DeliversACopyOfEachSampleInOrder) {
  window_.SetHandlingDelay(30);
  // Pausing is enough for the filter to take and deliver samples; the next test covers running.
  ASSERT_EQ(dump_->Pause(), S_OK);
  // Each with its true length, from buffers of kAllocatorBufferBytes.
  const std::vector<std::vector<uint8_t>> sent = {EncodedCode(0xA55A3CC3), {}, {1, 2, 3, 4, 5, 6, 7},
                                                  std::vector<uint8_t>(39, 0x39), std::vector<uint8_t>(41, 0x41),
                                                  std::vector<uint8_t>(4096, 0x96)};
  for (const auto& bytes : sent) ASSERT_EQ(Send(bytes), S_OK);
  // At least, not exactly, so that a surplus sample shows up in the comparison below instead of as
  // a timeout.
  ASSERT_TRUE(PumpUntil([&] { return window_.Samples().size() >= sent.size(); }, kDueMs));
  EXPECT_EQ(window_.Samples(), sent);
  EXPECT_FALSE(window_.SawNullAddress());
}

TEST_F(DumpFilterTest, DeliversWhileRunning) {
  ASSERT_EQ(dump_->Run(0), S_OK);
  ASSERT_EQ(Send({0x42}), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return window_.Samples().size() == 1; }, kDueMs));
}

// The first sample is being sent to this thread, which does not pump; the rest wait behind it.
TEST_F(DumpFilterTest, StopReturnsAtOnceAndDropsWhatWaits) {
  ASSERT_EQ(dump_->Run(0), S_OK);
  for (uint8_t i = 0; i < 5; ++i) ASSERT_EQ(Send({i}), S_OK);
  // Makes sure sample 0 has left the queue. If Stop came earlier, it could drop that one too and
  // the last check would fail.
  ASSERT_TRUE(AwaitSentMessage(kDueMs));
  ASSERT_EQ(dump_->Stop(), S_OK);
  EXPECT_TRUE(window_.Samples().empty()) << "Stop does not dispatch the sample being sent";
  EXPECT_EQ(Send({9}), VFW_E_WRONG_STATE);
  // Pumping lets the pending send of 0 finish; any of 1 to 4 still queued would arrive here as
  // well.
  PumpFor(kQuietMs);
  EXPECT_EQ(window_.Samples(), (std::vector<std::vector<uint8_t>>{{0}})) << "only the sample being sent";
}

TEST_F(DumpFilterTest, StopOnAnotherThreadReturnsWhileTheWindowDoesNotPump) {
  ASSERT_EQ(dump_->Run(0), S_OK);
  ASSERT_EQ(Send(EncodedCode(0xA55A3CC3)), S_OK);
  ASSERT_EQ(Send({2}), S_OK);
  ASSERT_TRUE(AwaitSentMessage(kDueMs));
  // E_PENDING stands until the thread writes its result, so a Stop that never returned is not
  // mistaken for S_OK.
  StopCall call = {dump_.Get(), E_PENDING};
  const win32::unique_handle stopper(CreateThread(nullptr, 0, &StopOnThisThread, &call, 0, nullptr));
  ASSERT_TRUE(stopper);
  // This wait dispatches no sent messages, so the window stays unresponsive for the whole time.
  EXPECT_EQ(WaitForSingleObject(stopper.get(), 2000), WAIT_OBJECT_0) << "Stop waited for the window's thread";
  // A Stop that waits for the window ends once this thread pumps, so the test fails, not hangs.
  PumpFor(kQuietMs);
  // The thread writes into call, so it must have ended before the result is read and before the
  // test returns.
  WaitForSingleObject(stopper.get(), INFINITE);
  EXPECT_EQ(call.result, S_OK);
  // Read by the window procedure only now, after the Stop.
  EXPECT_EQ(window_.Samples(), (std::vector<std::vector<uint8_t>>{EncodedCode(0xA55A3CC3)}));
}

TEST_F(DumpFilterTest, FlushDropsWhatIsQueued) {
  ASSERT_EQ(dump_->Run(0), S_OK);
  ASSERT_EQ(Send({1}), S_OK);
  ASSERT_TRUE(AwaitSentMessage(kDueMs));  // the first sample is being sent; the next one waits
  ASSERT_EQ(Send({2}), S_OK);
  // Sample 1 is already on its way and survives, 2 is dropped from the queue, 3 is turned away
  // during the flush, and 4 is taken after it.
  ASSERT_EQ(input_->BeginFlush(), S_OK);
  EXPECT_EQ(Send({3}), S_FALSE);
  ASSERT_EQ(input_->EndFlush(), S_OK);
  ASSERT_EQ(Send({4}), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return window_.Samples().size() >= 2; }, kDueMs));
  // Two samples have come by now; the extra time would reveal a third.
  PumpFor(kQuietMs);
  EXPECT_EQ(window_.Samples(), (std::vector<std::vector<uint8_t>>{{1}, {4}}));
}

// While the first sample is being sent, the queue holds the newest kQueueLength of the rest.
TEST_F(DumpFilterTest, AWindowThatFallsBehindGetsTheNewestAndTheDropsAreCounted) {
  constexpr uint8_t kLast = 50;
  const ULONG droppedBefore = DroppedInProcess();
  ASSERT_EQ(dump_->Run(0), S_OK);
  ASSERT_EQ(Send({0}), S_OK);
  // Sample 0 must be out of the queue before the rest come, or it would take a place there and be
  // dropped as the oldest, raising the count by one.
  ASSERT_TRUE(AwaitSentMessage(kDueMs));
  for (uint8_t i = 1; i <= kLast; ++i) ASSERT_EQ(Send({i}), S_OK) << "Receive never blocks, even when full";
  // Of the 50 samples sent behind the first, the queue keeps kQueueLength. A length of 32, for
  // example, would mean 18 drops, with 19 to 50 expected after sample 0.
  EXPECT_EQ(DroppedInProcess() - droppedBefore, kLast - kQueueLength);

  std::vector<std::vector<uint8_t>> expected = {{0}};
  const std::vector<std::vector<uint8_t>> newest = Numbered(kLast - kQueueLength + 1, kLast);
  expected.insert(expected.end(), newest.begin(), newest.end());
  ASSERT_TRUE(PumpUntil([&] { return window_.Samples().size() >= expected.size(); }, kDueMs));
  PumpFor(kQuietMs);
  EXPECT_EQ(window_.Samples(), expected);
}

TEST_F(DumpFilterTest, AWindowThatKeepsUpLosesNothing) {
  const ULONG droppedBefore = DroppedInProcess();
  ASSERT_EQ(dump_->Run(0), S_OK);
  std::vector<std::vector<uint8_t>> sent;
  for (uint8_t burst = 0; burst < 4; ++burst) {
    // A full queue's worth at a time, each burst taken before the next comes.
    for (size_t i = 0; i < kQueueLength; ++i) {
      // Burst and index make each sample unique, so a loss, a repeat or a change of order shows in
      // the comparison.
      sent.push_back({burst, static_cast<uint8_t>(i)});
      ASSERT_EQ(Send(sent.back()), S_OK);
    }
    // The queue has to be empty before the next burst: each burst fills it even if the delivery
    // thread has taken nothing yet.
    ASSERT_TRUE(PumpUntil([&] { return window_.Samples().size() == sent.size(); }, kDueMs));
  }
  EXPECT_EQ(window_.Samples(), sent);
  EXPECT_EQ(DroppedInProcess(), droppedBefore);
}

TEST_F(DumpFilterTest, NoWindowDropsSamples) {
  ASSERT_GE(notify_->SetNotifyWindow(nullptr), 0);
  ASSERT_EQ(dump_->Run(0), S_OK);
  // Without a window the sample is still accepted, so the sender sees no error.
  ASSERT_EQ(Send({1}), S_OK);
  PumpFor(kQuietMs);
  EXPECT_TRUE(window_.Samples().empty());
  ASSERT_GE(notify_->SetNotifyWindow(window_.Handle()), 0);
  ASSERT_EQ(Send({2}), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return window_.Samples().size() == 1; }, kDueMs));
  // The new window gets only the sample sent after it was set; {1} was dropped, not kept for
  // later.
  EXPECT_EQ(window_.Samples()[0], std::vector<uint8_t>{2});
}

TEST_F(DumpFilterTest, DestroyedWindowDoesNotHoldUpStop) {
  SampleWindow gone;
  ASSERT_GE(notify_->SetNotifyWindow(gone.Handle()), 0);
  // Destroyed after it was set, so the filter holds a handle that no longer names a window.
  DestroyWindow(gone.Handle());
  ASSERT_EQ(dump_->Run(0), S_OK);
  ASSERT_EQ(Send({1}), S_OK);
  ASSERT_EQ(dump_->Stop(), S_OK);
}

// The sample being sent belongs to the delivery thread, which outlives the filter.
TEST_F(DumpFilterTest, ReleasedWhileSendingTheBytesStayReadable) {
  ASSERT_EQ(dump_->Run(0), S_OK);
  ASSERT_EQ(Send(EncodedCode(0x00FF0CF3)), S_OK);
  ASSERT_EQ(Send({8}), S_OK);
  ASSERT_TRUE(AwaitSentMessage(kDueMs));
  samples_.Reset();
  input_.Reset();
  notify_.Reset();
  // The filter is released while running, without a Stop, so the release itself has to drop the
  // waiting {8} and must not wait for this thread, which is not pumping.
  EXPECT_LAST_RELEASE(dump_);
  PumpFor(kQuietMs);
  EXPECT_EQ(window_.Samples(), (std::vector<std::vector<uint8_t>>{EncodedCode(0x00FF0CF3)}));
}

}  // namespace
