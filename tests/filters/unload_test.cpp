// SPDX-License-Identifier: MIT
// The filters stopped and released while the loader lock is held, from DllMain of a DLL being
// unloaded (loader_lock_probe.dll), and their worker threads keeping their DLL loaded. The filter
// DLLs are loaded here directly, not through COM, so that this program alone holds them and no
// registration is needed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "filter_contracts.h"
#include "filter_test_support.h"
#include "rcsim_identity.h"
#include "watchdog.h"

namespace {

// A stop or release that takes longer waited for a thread or a window.
constexpr DWORD kPromptMs = 2000;
// A hang under the loader lock ends the program this soon, naming the step.
constexpr unsigned kUnloadSeconds = 10;
constexpr uint32_t kCode = 0x00FF0CF3;

HRESULT CreateFromDll(HMODULE module, REFCLSID clsid, ComPtr<IBaseFilter>* filter) {
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  const auto getClassObject =
      reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  if (getClassObject == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  ComPtr<IClassFactory> factory;
  const HRESULT hr = getClassObject(clsid, IID_PPV_ARGS(&factory));
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, IID_PPV_ARGS(filter->ReleaseAndGetAddressOf()));
}

void RunAction(void* action) { (*static_cast<std::function<void()>*>(action))(); }

// Runs `action` in DllMain of loader_lock_probe.dll as FreeLibrary unloads it; the milliseconds
// that FreeLibrary took.
ULONGLONG RunUnderLoaderLock(std::function<void()> action) {
  const HMODULE probe = LoadLibraryW(L"loader_lock_probe.dll");
  if (probe == nullptr) {
    ADD_FAILURE() << "loader_lock_probe.dll not found beside the test";
    return 0;
  }
  using RunAtUnload = void (*)(void (*)(void*), void*);
  const auto runAtUnload = reinterpret_cast<RunAtUnload>(reinterpret_cast<void*>(GetProcAddress(probe, "RunAtUnload")));
  if (runAtUnload == nullptr) {
    ADD_FAILURE() << "loader_lock_probe.dll does not export RunAtUnload";
    FreeLibrary(probe);
    return 0;
  }
  runAtUnload(&RunAction, &action);
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string step = std::string(test->name()) + ": the action under the loader lock";
  QuorlinWatchdogArm(step.c_str(), kUnloadSeconds);
  const ULONGLONG start = GetTickCount64();
  FreeLibrary(probe);
  const ULONGLONG took = GetTickCount64() - start;
  QuorlinWatchdogArm(test->name(), QuorlinWatchdogSeconds(30));
  return took;
}

class LoaderLockTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    dumpDll_ = LoadLibraryW(L"QuorlinDump.dll");
    rcsimDll_ = LoadLibraryW(L"QuorlinRcSim.dll");
    ASSERT_NE(dumpDll_, nullptr);
    ASSERT_NE(rcsimDll_, nullptr);
  }

  void TearDown() override {
    samples_.Reset();
    allocator_.Reset();
    if (graph_ != nullptr) EXPECT_LAST_RELEASE(graph_);
    if (dump_ != nullptr) EXPECT_LAST_RELEASE(dump_);
    if (receiver_ != nullptr) EXPECT_LAST_RELEASE(receiver_);
    if (rcsimDll_ != nullptr) FreeLibrary(rcsimDll_);
    if (dumpDll_ != nullptr) FreeLibrary(dumpDll_);
    CoUninitialize();
  }

  void CreateDump() {
    ASSERT_EQ(CreateFromDll(dumpDll_, kDumpFilterClsid, &dump_), S_OK);
    ComPtr<IDumpNotify> notify;
    ASSERT_EQ(dump_.As(&notify), S_OK);
    const HRESULT message = notify->SetNotifyWindow(window_.Handle());
    ASSERT_GE(message, 0);
    window_.Listen(static_cast<UINT>(message));
  }

  // The running dump filter sends one sample to this thread, which does not pump.
  void StartDumpSending() {
    CreateDump();
    ASSERT_EQ(dump_->Run(0), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&allocator_)), S_OK);
    ALLOCATOR_PROPERTIES request = {1, 64, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator_->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE* bytes = nullptr;
    ASSERT_EQ(sample->GetPointer(&bytes), S_OK);
    const std::vector<uint8_t> code = EncodedCode(kCode);
    std::memcpy(bytes, code.data(), code.size());
    ASSERT_EQ(sample->SetActualDataLength(static_cast<long>(code.size())), S_OK);
    ComPtr<IPin> input = FirstPin(dump_.Get(), PINDIR_INPUT);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input.As(&samples_), S_OK);
    ASSERT_EQ(samples_->Receive(sample.Get()), S_OK);
    ASSERT_TRUE(AwaitSentMessage(kDueMs));
  }

  SampleWindow window_;
  HMODULE dumpDll_ = nullptr;
  HMODULE rcsimDll_ = nullptr;
  ComPtr<IBaseFilter> dump_;
  ComPtr<IBaseFilter> receiver_;
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMemAllocator> allocator_;
  ComPtr<IMemInputPin> samples_;
};

TEST_F(LoaderLockTest, DumpFilterStoppedAndReleasedWhileSending) {
  StartDumpSending();
  samples_.Reset();
  const ULONGLONG took = RunUnderLoaderLock([&] {
    EXPECT_EQ(dump_->Stop(), S_OK);
    EXPECT_LAST_RELEASE(dump_);
  });
  EXPECT_LT(took, kPromptMs);
  PumpFor(kQuietMs);
  EXPECT_EQ(window_.Samples(), (std::vector<std::vector<uint8_t>>{EncodedCode(kCode)}));
}

TEST_F(LoaderLockTest, RunningDumpFilterReleased) {
  CreateDump();
  ASSERT_EQ(dump_->Run(0), S_OK);
  const ULONGLONG took = RunUnderLoaderLock([&] { EXPECT_LAST_RELEASE(dump_); });
  EXPECT_LT(took, kPromptMs);
}

// Unconnected, the simulator's streaming thread plays until its first buffer finds no peer, then
// idles until the stop.
TEST_F(LoaderLockTest, StreamingSimulatorStoppedAndReleased) {
  ASSERT_EQ(CreateFromDll(rcsimDll_, kRcSimFilterClsid, &receiver_), S_OK);
  ASSERT_EQ(receiver_->Run(0), S_OK);
  Sleep(100);
  const ULONGLONG took = RunUnderLoaderLock([&] {
    EXPECT_EQ(receiver_->Stop(), S_OK);
    EXPECT_LAST_RELEASE(receiver_);
  });
  EXPECT_LT(took, kPromptMs);
}

// Both filters stream into a window that does not pump, and the last reference to the running
// graph goes under the loader lock, as when a host unloads the library without stopping it.
// Wine's CLSID_FilterGraph waits for a message thread of its own as its last reference goes, and
// so hangs under the loader lock even when empty; its graph without that thread shows the filters.
TEST_F(LoaderLockTest, RunningGraphReleased) {
  ScriptFile script("code 0x00FF0CF3\narm\ncode 0x00FF18E7\narm\ncode 0x00FF5EA1\n");
  CreateDump();
  ASSERT_EQ(CreateFromDll(rcsimDll_, kRcSimFilterClsid, &receiver_), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraphNoThread, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph_)), S_OK);
  ASSERT_EQ(graph_->AddFilter(receiver_.Get(), L"RemoteContrlFilter"), S_OK);
  ASSERT_EQ(graph_->AddFilter(dump_.Get(), L"RemoteContrlDumpFilter"), S_OK);
  ASSERT_EQ(graph_->Connect(FirstPin(receiver_.Get(), PINDIR_OUTPUT).Get(), FirstPin(dump_.Get(), PINDIR_INPUT).Get()),
            S_OK);
  ComPtr<IMediaControl> control;
  ASSERT_EQ(graph_.As(&control), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  control.Reset();
  ASSERT_TRUE(AwaitSentMessage(kDueMs));
  dump_.Reset();
  receiver_.Reset();
  const ULONGLONG took = RunUnderLoaderLock([&] { EXPECT_LAST_RELEASE(graph_); });
  EXPECT_LT(took, kPromptMs);
  PumpFor(kQuietMs);
  EXPECT_FALSE(window_.Samples().empty());
}

// The filter is gone and its DLL freed while its delivery thread still sends; the thread holds
// the DLL until it leaves.
TEST(FilterModuleTest, DeliveryThreadKeepsTheDumpDllLoadedUntilItLeaves) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  ASSERT_EQ(GetModuleHandleW(L"QuorlinDump.dll"), nullptr) << "loaded before the test";
  {
    SampleWindow window;
    const HMODULE dll = LoadLibraryW(L"QuorlinDump.dll");
    ASSERT_NE(dll, nullptr);
    ComPtr<IBaseFilter> dump;
    ASSERT_EQ(CreateFromDll(dll, kDumpFilterClsid, &dump), S_OK);
    ComPtr<IDumpNotify> notify;
    ASSERT_EQ(dump.As(&notify), S_OK);
    const HRESULT message = notify->SetNotifyWindow(window.Handle());
    ASSERT_GE(message, 0);
    window.Listen(static_cast<UINT>(message));
    notify.Reset();
    ASSERT_EQ(dump->Run(0), S_OK);
    {
      ComPtr<IMemAllocator> allocator;
      ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&allocator)), S_OK);
      ALLOCATOR_PROPERTIES request = {1, 64, 1, 0};
      ALLOCATOR_PROPERTIES actual = {};
      ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
      ASSERT_EQ(allocator->Commit(), S_OK);
      ComPtr<IMediaSample> sample;
      ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
      ASSERT_EQ(sample->SetActualDataLength(1), S_OK);
      ComPtr<IMemInputPin> input;
      ASSERT_EQ(FirstPin(dump.Get(), PINDIR_INPUT).As(&input), S_OK);
      ASSERT_EQ(input->Receive(sample.Get()), S_OK);
    }
    ASSERT_TRUE(AwaitSentMessage(kDueMs));
    EXPECT_LAST_RELEASE(dump);
    FreeLibrary(dll);
    EXPECT_NE(GetModuleHandleW(L"QuorlinDump.dll"), nullptr) << "unloaded under the thread that sends";
    ASSERT_TRUE(PumpUntil([&] { return window.Samples().size() == 1; }, kDueMs));
    // Nothing is posted as the thread leaves, so this polls.
    const ULONGLONG deadline = GetTickCount64() + kDueMs;
    while (GetModuleHandleW(L"QuorlinDump.dll") != nullptr && GetTickCount64() < deadline) PumpFor(10);
    EXPECT_EQ(GetModuleHandleW(L"QuorlinDump.dll"), nullptr) << "still loaded after the thread left";
  }
  CoUninitialize();
}

}  // namespace
