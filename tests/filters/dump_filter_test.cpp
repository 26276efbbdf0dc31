// The dump filter on its own: its interfaces and pin, and its delivery of samples that the test
// hands to its IMemInputPin from buffers of Wine's memory allocator.
#include <gtest/gtest.h>

#include <cstring>

#include "filter_test_support.h"
#include "graph/filter_contracts.h"
#include "receiver_media_type.h"

namespace {

class DumpFilterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CreateDumpFilter(&dump_), S_OK);
    ASSERT_EQ(dump_.As(&notify_), S_OK);
    const HRESULT message = notify_->SetNotifyWindow(window_.Handle());
    ASSERT_GE(message, 0);
    window_.Listen(static_cast<UINT>(message));
    input_ = FirstPin(dump_.Get(), PINDIR_INPUT);
    ASSERT_NE(input_, nullptr);
    ASSERT_EQ(input_.As(&samples_), S_OK);

    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&allocator_)), S_OK);
    ALLOCATOR_PROPERTIES request = {8, 64, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
  }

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
    if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
    sample->SetActualDataLength(static_cast<long>(bytes.size()));
    hr = samples_->Receive(sample.Get());
    std::memset(target, 0xEE, static_cast<size_t>(sample->GetSize()));
    return hr;
  }

  SampleWindow window_;
  ComPtr<IBaseFilter> dump_;
  ComPtr<IDumpNotify> notify_;
  ComPtr<IPin> input_;
  ComPtr<IMemInputPin> samples_;
  ComPtr<IMemAllocator> allocator_;
};

TEST_F(DumpFilterTest, SetNotifyWindowReturnsTheRegisteredMessage) {
  const UINT expected = RegisterWindowMessageW(L"QuorlinDumpSample");
  ASSERT_GE(expected, 0xC000u);
  EXPECT_EQ(notify_->SetNotifyWindow(window_.Handle()), static_cast<HRESULT>(expected));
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
  ComPtr<IUnknown> fromNotify;
  ComPtr<IUnknown> fromFilter;
  ASSERT_EQ(notify_.As(&fromNotify), S_OK);
  ASSERT_EQ(dump_.As(&fromFilter), S_OK);
  EXPECT_EQ(fromNotify.Get(), fromFilter.Get()) << "one object identity";
  ComPtr<IKsPropertySet> none;
  EXPECT_EQ(dump_.As(&none), E_NOINTERFACE);
}

TEST_F(DumpFilterTest, HasOneInputPinForTheReceiverType) {
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(dump_->EnumPins(&pins), S_OK);
  IPin* all[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(pins->Next(2, all, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  all[0]->Release();

  PIN_INFO info;
  ASSERT_EQ(input_->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(info.dir, PINDIR_INPUT);
  EXPECT_STREQ(info.achName, L"Input");
  EXPECT_EQ(info.pFilter, dump_.Get());
  info.pFilter->Release();
  ComPtr<IPin> found;
  EXPECT_EQ(dump_->FindPin(L"Input", &found), S_OK);
  EXPECT_EQ(found.Get(), input_.Get());

  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(input_->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* type = nullptr;
  ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
  EXPECT_TRUE(IsReceiverSampleMediaType(*type));
  EXPECT_EQ(input_->QueryAccept(type), S_OK);
  type->subtype = MEDIASUBTYPE_RGB24;
  EXPECT_EQ(input_->QueryAccept(type), S_FALSE);
  CoTaskMemFree(type);
  EXPECT_EQ(types->Next(1, &type, nullptr), S_FALSE);

  ComPtr<IPin> peer;
  EXPECT_EQ(input_->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
}

TEST_F(DumpFilterTest, RefusesSamplesWhileStopped) {
  EXPECT_EQ(Send(EncodedCode(0x1)), VFW_E_WRONG_STATE);
  PumpFor(kQuietMs);
  EXPECT_TRUE(window_.Samples().empty());
}

TEST_F(DumpFilterTest, DeliversACopyOfEachSampleInOrder) {
  window_.SetHandlingDelay(30);
  ASSERT_EQ(dump_->Pause(), S_OK);
  const std::vector<std::vector<uint8_t>> sent = {EncodedCode(0xA55A3CC3), {}, {1, 2, 3, 4, 5, 6, 7}};
  for (const auto& bytes : sent) ASSERT_EQ(Send(bytes), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return window_.Samples().size() >= sent.size(); }, kDueMs));
  EXPECT_EQ(window_.Samples(), sent);
  EXPECT_FALSE(window_.SawNullAddress());
}

TEST_F(DumpFilterTest, DeliversWhileRunning) {
  ASSERT_EQ(dump_->Run(0), S_OK);
  ASSERT_EQ(Send({0x42}), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return window_.Samples().size() == 1; }, kDueMs));
}

TEST_F(DumpFilterTest, StopDeliversEverythingQueued) {
  ASSERT_EQ(dump_->Run(0), S_OK);
  for (uint8_t i = 0; i < 5; ++i) ASSERT_EQ(Send({i}), S_OK);
  EXPECT_TRUE(window_.Samples().empty()) << "nothing is delivered while this thread does not pump";
  ASSERT_EQ(dump_->Stop(), S_OK);
  EXPECT_EQ(window_.Samples(), (std::vector<std::vector<uint8_t>>{{0}, {1}, {2}, {3}, {4}}));
  EXPECT_EQ(Send({9}), VFW_E_WRONG_STATE);
}

TEST_F(DumpFilterTest, FlushDropsWhatIsQueued) {
  ASSERT_EQ(dump_->Run(0), S_OK);
  ASSERT_EQ(Send({1}), S_OK);
  Sleep(100);  // the delivery thread takes the first sample and waits in SendMessage with it
  ASSERT_EQ(Send({2}), S_OK);
  ASSERT_EQ(input_->BeginFlush(), S_OK);
  EXPECT_EQ(Send({3}), S_FALSE);
  ASSERT_EQ(input_->EndFlush(), S_OK);
  ASSERT_EQ(Send({4}), S_OK);
  ASSERT_EQ(dump_->Stop(), S_OK);
  ASSERT_FALSE(window_.Samples().empty());
  EXPECT_EQ(window_.Samples().back(), std::vector<uint8_t>{4});
  for (const auto& sample : window_.Samples()) {
    EXPECT_NE(sample, std::vector<uint8_t>{2});
    EXPECT_NE(sample, std::vector<uint8_t>{3});
  }
}

TEST_F(DumpFilterTest, NoWindowDropsSamples) {
  ASSERT_GE(notify_->SetNotifyWindow(nullptr), 0);
  ASSERT_EQ(dump_->Run(0), S_OK);
  ASSERT_EQ(Send({1}), S_OK);
  PumpFor(kQuietMs);
  EXPECT_TRUE(window_.Samples().empty());
  ASSERT_GE(notify_->SetNotifyWindow(window_.Handle()), 0);
  ASSERT_EQ(Send({2}), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return window_.Samples().size() == 1; }, kDueMs));
  EXPECT_EQ(window_.Samples()[0], std::vector<uint8_t>{2});
}

TEST_F(DumpFilterTest, DestroyedWindowDoesNotHoldUpStop) {
  SampleWindow gone;
  ASSERT_GE(notify_->SetNotifyWindow(gone.Handle()), 0);
  DestroyWindow(gone.Handle());
  ASSERT_EQ(dump_->Run(0), S_OK);
  ASSERT_EQ(Send({1}), S_OK);
  ASSERT_EQ(dump_->Stop(), S_OK);
}

TEST_F(DumpFilterTest, ReleasingTheRunningFilterDeliversAndReturns) {
  ASSERT_EQ(dump_->Run(0), S_OK);
  ASSERT_EQ(Send({7}), S_OK);
  samples_.Reset();
  input_.Reset();
  notify_.Reset();
  EXPECT_LAST_RELEASE(dump_);
  EXPECT_EQ(window_.Samples(), (std::vector<std::vector<uint8_t>>{{7}}));
}

}  // namespace
