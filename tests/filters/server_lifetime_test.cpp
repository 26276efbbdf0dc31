// SPDX-License-Identifier: MIT
// Both filter DLLs as COM servers: class factory behaviour and DllCanUnloadNow's count of live
// objects and server locks.
#include <gtest/gtest.h>

#include "filter_contracts.h"
#include "filter_test_support.h"
#include "rcsim_identity.h"

namespace {

// One filter DLL under test. The dll name is looked up among the modules already loaded, so it has
// to be the name of the file COM loads for clsid.
struct Server {
  const char* name;
  const wchar_t* dll;
  const CLSID* clsid;
};

class ServerLifetimeTest : public testing::TestWithParam<Server> {
 protected:
  using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // COM loads the DLL for the first object; the test then holds it loaded itself.
    ComPtr<IUnknown> first;
    ASSERT_EQ(CoCreateInstance(*GetParam().clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&first)), S_OK);
    // Flags of 0 add a reference to the module, which TearDown gives back with FreeLibrary. Taking
    // it while the first object is alive keeps the two function pointers below valid for the whole
    // test.
    ASSERT_TRUE(GetModuleHandleExW(0, GetParam().dll, &module_));
    EXPECT_LAST_RELEASE(first);
    canUnloadNow_ = reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
    getClassObject_ =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    ASSERT_NE(canUnloadNow_, nullptr);
    ASSERT_NE(getClassObject_, nullptr);
  }

  // GoogleTest calls this even when an assertion in SetUp failed, so module_ may still be null.
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
    CoUninitialize();
  }

  HMODULE module_ = nullptr;
  CanUnloadNow canUnloadNow_ = nullptr;
  GetClassObject getClassObject_ = nullptr;
};

TEST_P(ServerLifetimeTest, CanUnloadOnlyWhenNoObjectIsAlive) {
  // The object SetUp created is already released, so the count starts at zero.
  EXPECT_EQ(canUnloadNow_(), S_OK);
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CoCreateInstance(*GetParam().clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filter)), S_OK);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(filter->EnumPins(&pins), S_OK);
  ComPtr<IPin> pin;
  ASSERT_EQ(pins->Next(1, &pin, nullptr), S_OK);
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(pin->EnumMediaTypes(&types), S_OK);
  pin.Reset();
  filter.Reset();
  EXPECT_EQ(canUnloadNow_(), S_FALSE) << "the enumerators hold the filter";
  pins.Reset();
  // Only the media type enumerator is left now, and it alone must keep the count above zero.
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  EXPECT_LAST_RELEASE(types);
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_P(ServerLifetimeTest, FactoryAndServerLockHoldTheModule) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(getClassObject_(*GetParam().clsid, IID_PPV_ARGS(&factory)), S_OK);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);

  ComPtr<IUnknown> outer;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&outer)), S_OK);
  ComPtr<IUnknown> aggregated;
  // Aggregation requires asking for IUnknown, which is what IID_PPV_ARGS passes here, so the
  // refusal can only be about the outer object and not the interface.
  EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_PPV_ARGS(&aggregated)), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(aggregated, nullptr);
  ComPtr<IUnknown> none;
  // A filter is no class factory, so creation fails at the interface query. An object left over
  // from this attempt would keep the last check of this test from seeing S_OK.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_LAST_RELEASE(outer);

  EXPECT_LAST_RELEASE(factory);
  EXPECT_EQ(canUnloadNow_(), S_FALSE) << "locked";
  // The lock belongs to the server and not to the factory that took it, so a second factory can
  // undo it.
  ComPtr<IClassFactory> again;
  ASSERT_EQ(getClassObject_(*GetParam().clsid, IID_PPV_ARGS(&again)), S_OK);
  ASSERT_EQ(again->LockServer(FALSE), S_OK);
  EXPECT_LAST_RELEASE(again);
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_P(ServerLifetimeTest, ServesOnlyItsOwnClass) {
  ComPtr<IClassFactory> factory;
  // The filter graph is a real class, but another server's.
  EXPECT_EQ(getClassObject_(CLSID_FilterGraph, IID_PPV_ARGS(&factory)), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

// The lambda supplies the last part of each test name, as in
// Servers/ServerLifetimeTest.ServesOnlyItsOwnClass/Dump. GoogleTest needs these names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Servers, ServerLifetimeTest,
    testing::Values(Server{"Dump", L"QuorlinDump.dll", &kDumpFilterClsid},
                    Server{"RcSim", L"QuorlinRcSim.dll", &kRcSimFilterClsid}),
    [](const testing::TestParamInfo<Server>& param) { return param.param.name; });

}  // namespace
