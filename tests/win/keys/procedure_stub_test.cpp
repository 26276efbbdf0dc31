// SPDX-License-Identifier: MIT
// The window procedure's stub: what it hands its handler, what it leaves to DefWindowProcA, its
// count of the threads inside, its detach, and where it lives.
#include "procedure_stub.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "unique_any.h"

namespace {

struct Call {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LONG inside;
};

// What the handler under test saw and answers.
struct HandlerLog {
  std::vector<Call> calls;
  BOOL answer = FALSE;
  ProcedureStub* stub = nullptr;
};
HandlerLog g_log;

BOOL CALLBACK RecordingHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_log.calls.push_back({window, message, wParam, lParam, g_log.stub->ThreadsInside()});
  return g_log.answer;
}

class ProcedureStubTest : public testing::Test {
 protected:
  void SetUp() override {
    g_log = {};
    stub = ProcedureStub::Claim(&RecordingHandler);
    ASSERT_NE(stub, nullptr);
    g_log.stub = stub;
    window = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    if (window != nullptr) DestroyWindow(window);
    stub->Detach();
    EXPECT_EQ(stub->ThreadsInside(), 0);
    stub->Release();
  }

  LRESULT Call(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(stub->Procedure(), window, message, wParam, lParam);
  }

  ProcedureStub* stub = nullptr;
  HWND window = nullptr;
};

// Arguments that tell every bit of each argument apart, where the machine has them.
const WPARAM kWide = sizeof(WPARAM) > 4 ? static_cast<WPARAM>(0x8123456789ABCDEFull) : static_cast<WPARAM>(0x89ABCDEFu);
const LPARAM kSigned = sizeof(LPARAM) > 4 ? static_cast<LPARAM>(0xFEDCBA9876543210ull) : static_cast<LPARAM>(0xF6543210u);

struct PassCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class StubPassTest : public ProcedureStubTest, public testing::WithParamInterface<PassCase> {};

// A handler that leaves the message to DefWindowProcA: it sees the four arguments as sent, counted
// inside, and the result is DefWindowProcA's for the same arguments.
TEST_P(StubPassTest, HandsTheArgumentsToTheHandlerThenReturnsWhatDefWindowProcReturns) {
  const PassCase& c = GetParam();
  const LRESULT expected = DefWindowProcA(window, c.message, c.wParam, c.lParam);
  EXPECT_EQ(Call(c.message, c.wParam, c.lParam), expected);
  ASSERT_EQ(g_log.calls.size(), 1u);
  EXPECT_EQ(g_log.calls[0].window, window);
  EXPECT_EQ(g_log.calls[0].message, c.message);
  EXPECT_EQ(g_log.calls[0].wParam, c.wParam);
  EXPECT_EQ(g_log.calls[0].lParam, c.lParam);
  EXPECT_EQ(g_log.calls[0].inside, 1);
  EXPECT_EQ(stub->ThreadsInside(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StubPassTest,
    testing::Values(PassCase{"QueryEndSession", WM_QUERYENDSESSION, 0, 0},
                    PassCase{"NcHitTestOutside", WM_NCHITTEST, 0, MAKELPARAM(30000, 30000)},
                    PassCase{"GetTextLength", WM_GETTEXTLENGTH, 0, 0},
                    PassCase{"WideArguments", WM_APP + 3, kWide, kSigned},
                    PassCase{"SetCursor", WM_SETCURSOR, 0, 0}),
    [](const testing::TestParamInfo<PassCase>& param) { return param.param.name; });

// A handler that answers itself: 0, and DefWindowProcA never runs (it would answer TRUE).
TEST_F(ProcedureStubTest, AnswerOfTheHandlerIsZeroWithoutDefWindowProc) {
  g_log.answer = TRUE;
  EXPECT_EQ(Call(WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_EQ(g_log.calls.size(), 1u);
  EXPECT_EQ(stub->ThreadsInside(), 0);
}

TEST_F(ProcedureStubTest, DetachedItIsDefWindowProcAlone) {
  g_log.answer = TRUE;
  stub->Detach();
  EXPECT_EQ(Call(WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_TRUE(g_log.calls.empty());
  EXPECT_EQ(stub->ThreadsInside(), 0);
}

// The window's procedure is set to the stub: every message reaches it, a nested one too (the
// handler sends one of its own), and the count is each thread's stay.
TEST_F(ProcedureStubTest, AsAWindowsProcedureItCountsNestedCalls) {
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(stub->Procedure()));
  g_log.calls.clear();
  SendMessageA(window, WM_APP + 1, 1, 2);
  ASSERT_EQ(g_log.calls.size(), 1u);
  EXPECT_EQ(g_log.calls[0].message, static_cast<UINT>(WM_APP + 1));
  EXPECT_EQ(g_log.calls[0].inside, 1);
  // Destroyed through the stub: WM_DESTROY and WM_NCDESTROY reach the handler too.
  DestroyWindow(window);
  window = nullptr;
  bool sawNcDestroy = false;
  for (const auto& call : g_log.calls) sawNcDestroy |= call.message == static_cast<UINT>(WM_NCDESTROY);
  EXPECT_TRUE(sawNcDestroy);
  EXPECT_EQ(stub->ThreadsInside(), 0);
}

// While a thread is inside the handler, another thread sees it counted; after Detach, the count
// drops to zero only once that thread has returned from the handler to the stub.
HANDLE g_entered = nullptr;
HANDLE g_leave = nullptr;

BOOL CALLBACK BlockingHandler(HWND, UINT, WPARAM, LPARAM) {
  SetEvent(g_entered);
  WaitForSingleObject(g_leave, 10000);
  return FALSE;
}

TEST(ProcedureStub, CountsAThreadInsideUntilItsHandlerHasReturned) {
  const win32::unique_handle entered(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  const win32::unique_handle leave(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  g_entered = entered.get();
  g_leave = leave.get();
  ProcedureStub* const stub = ProcedureStub::Claim(&BlockingHandler);
  ASSERT_NE(stub, nullptr);
  std::thread inside([&] { CallWindowProcA(stub->Procedure(), nullptr, WM_APP, 0, 0); });
  ASSERT_EQ(WaitForSingleObject(entered.get(), 10000), WAIT_OBJECT_0);
  stub->Detach();
  EXPECT_EQ(stub->ThreadsInside(), 1) << "detached, but a thread is still in the handler";
  SetEvent(leave.get());
  inside.join();
  EXPECT_EQ(stub->ThreadsInside(), 0);
  stub->Release();
}

// The stubs live in memory of the process's own: no module's image, executable but not writable,
// so that nothing of them goes when a module is unloaded.
TEST_F(ProcedureStubTest, LivesOutsideEveryModuleInExecuteReadMemory) {
  const void* code = reinterpret_cast<const void*>(stub->Procedure());
  HMODULE holder = nullptr;
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  static_cast<LPCWSTR>(code), &holder));
  MEMORY_BASIC_INFORMATION region = {};
  ASSERT_EQ(VirtualQuery(code, &region, sizeof(region)), sizeof(region));
  EXPECT_EQ(region.Type, static_cast<DWORD>(MEM_PRIVATE));
  EXPECT_EQ(region.Protect, static_cast<DWORD>(PAGE_EXECUTE_READ));
}

// Each claim is a stub of its own until it is given back; when all are claimed there is none.
TEST(ProcedureStub, ClaimsAreDistinctUntilReleased) {
  std::vector<ProcedureStub*> claimed;
  for (;;) {
    ProcedureStub* const stub = ProcedureStub::Claim(&RecordingHandler);
    if (stub == nullptr) break;
    claimed.push_back(stub);
    ASSERT_LE(claimed.size(), kProcedureStubs);
  }
  // Other tests of this program may hold one.
  EXPECT_GE(claimed.size(), kProcedureStubs - 1);
  for (size_t i = 1; i < claimed.size(); ++i) {
    EXPECT_NE(claimed[i]->Procedure(), claimed[i - 1]->Procedure());
  }
  ProcedureStub* const given = claimed.back();
  given->Detach();
  given->Release();
  claimed.pop_back();
  ProcedureStub* const again = ProcedureStub::Claim(&RecordingHandler);
  EXPECT_EQ(again, given);
  if (again != nullptr) claimed.push_back(again);
  for (ProcedureStub* stub : claimed) {
    stub->Detach();
    stub->Release();
  }
}

#if defined(_M_X64) || defined(__x86_64__)
// An exception raised in the handler unwinds through the stub to its caller's handler, as it
// would through any procedure of a module.
struct HandlerThrew {};

BOOL CALLBACK ThrowingHandler(HWND, UINT, WPARAM, LPARAM) { throw HandlerThrew{}; }

TEST(ProcedureStub, AnExceptionInTheHandlerUnwindsThroughTheStub) {
  ProcedureStub* const stub = ProcedureStub::Claim(&ThrowingHandler);
  ASSERT_NE(stub, nullptr);
  bool caught = false;
  try {
    stub->Procedure()(nullptr, WM_APP, 0, 0);
  } catch (const HandlerThrew&) {
    caught = true;
  }
  EXPECT_TRUE(caught);
  stub->Detach();
  // The stub did not count itself out, since the handler never returned to it: the stub is
  // never given back.
  EXPECT_EQ(stub->ThreadsInside(), 1);
}
#endif

}  // namespace
