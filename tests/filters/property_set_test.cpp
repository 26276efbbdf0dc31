// SPDX-License-Identifier: MIT
// The simulator's IKsPropertySet, called as the library calls it and with requests it never makes.
#include <gtest/gtest.h>

#include <cstring>

#include "filter_contracts.h"
#include "filter_test_support.h"
#include "rcsim_identity.h"
#include "register_request.h"

namespace {

// Checks the simulator filter's register property set through COM, with well-formed requests and
// with malformed ones. The fixture creates a new filter for each test, so the expected starting
// values, 0x78 in 0xE0 and 0x10 in 0x2C, do not depend on test order. Reads and writes build a
// request block and pass its instance and data views to Get or Set. A table of bad requests is
// sent once as a get and once as a set, and each must fail with its own code and leave no trace.
const HRESULT kTooShort = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

class PropertySetTest : public testing::Test {
 protected:
  void SetUp() override {
    // S_OK is required: S_FALSE would mean that COM was already initialised on this thread, left
    // over from elsewhere.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(kRcSimFilterClsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&registers_)), S_OK);
  }

  void TearDown() override {
    // The filter must go before CoUninitialize. The pointer is null when SetUp failed to create
    // it, and the release check would then report a second failure.
    if (registers_ != nullptr) EXPECT_LAST_RELEASE(registers_);
    CoUninitialize();
  }

  // Sets *value even when Get fails; it then holds whatever the block's result word contains, so
  // check the result first. `returned` may be null.
  HRESULT Read(uint32_t reg, uint32_t selector, uint32_t* value, DWORD* returned) {
    RegisterRequest request = BuildRegisterRequest(RegisterAccess::kRead, reg, selector, 0);
    const HRESULT hr = registers_->Get(kRegisterPropertySet, kRegisterPropertyId, request.InstanceData(),
                                       kRequestViewLength, request.PropertyData(), kRequestViewLength, returned);
    *value = RegisterRequestResult(request);
    return hr;
  }

  HRESULT Write(uint32_t reg, uint32_t selector, uint32_t value) {
    RegisterRequest request = BuildRegisterRequest(RegisterAccess::kWrite, reg, selector, value);
    return registers_->Set(kRegisterPropertySet, kRegisterPropertyId, request.InstanceData(), kRequestViewLength,
                           request.PropertyData(), kRequestViewLength);
  }

  ComPtr<IKsPropertySet> registers_;
};

TEST_F(PropertySetTest, GetReturnsTheRegisterInTheFirstWord) {
  uint32_t value = 0;
  DWORD returned = 0;
  ASSERT_EQ(Read(0xE0, 1, &value, &returned), S_OK);
  EXPECT_EQ(value, 0x78u);
  // One 32-bit register is 4 bytes, however much room the data view offers.
  EXPECT_EQ(returned, 4u);
  ASSERT_EQ(Read(0x2C, 0, &value, nullptr), S_OK) << "no count of returned bytes is fine";
  EXPECT_EQ(value, 0x10u);
}

TEST_F(PropertySetTest, SetIsReadBack) {
  // Differs from the starting 0x78 and has bits in all four bytes, so a store that kept only part
  // of the word would show.
  ASSERT_EQ(Write(0xE0, 1, 0x12345668), S_OK);
  uint32_t value = 0;
  DWORD returned = 0;
  ASSERT_EQ(Read(0xE0, 1, &value, &returned), S_OK);
  EXPECT_EQ(value, 0x12345668u);
}

TEST_F(PropertySetTest, QuerySupportedAnswersGetAndSetForTheRegisterProperty) {
  DWORD support = 0;
  ASSERT_EQ(registers_->QuerySupported(kRegisterPropertySet, kRegisterPropertyId, &support), S_OK);
  EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET));
  // The set is known here but the id is not; on the next line the set itself is foreign. The two
  // cases have different error codes.
  EXPECT_EQ(registers_->QuerySupported(kRegisterPropertySet, 1, &support), E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(registers_->QuerySupported(IID_IUnknown, 0, &support), E_PROP_SET_UNSUPPORTED);
  EXPECT_EQ(registers_->QuerySupported(kRegisterPropertySet, 0, nullptr), E_POINTER);
}

// One table row. Each row departs from a valid request in a single respect, so the expected code
// can have only that cause.
struct BadRequest {
  const char* name;
  const GUID* set;
  DWORD id;
  bool nullInstance;
  DWORD instanceLength;
  bool nullData;
  DWORD dataLength;
  uint32_t reg;
  uint32_t selector;
  HRESULT expected;
};

class BadRequestTest : public PropertySetTest, public testing::WithParamInterface<BadRequest> {
 protected:
  // A get or set of `c`, leaving the data view's first word for inspection.
  HRESULT Send(const BadRequest& c, bool write, DWORD* returned, uint32_t* firstWord) {
    // The value 0x14 differs from both starting values, so a set that was wrongly carried out
    // would show when the registers are read back.
    RegisterRequest request =
        BuildRegisterRequest(write ? RegisterAccess::kWrite : RegisterAccess::kRead, c.reg, c.selector, 0x14);
    // Only the pointer passed on becomes null. The block itself exists in every case, so its first
    // word can still be inspected.
    void* instance = c.nullInstance ? nullptr : request.InstanceData();
    void* data = c.nullData ? nullptr : request.PropertyData();
    const HRESULT hr = write ? registers_->Set(*c.set, c.id, instance, c.instanceLength, data, c.dataLength)
                             : registers_->Get(*c.set, c.id, instance, c.instanceLength, data, c.dataLength, returned);
    *firstWord = RegisterRequestResult(request);
    return hr;
  }
};

TEST_P(BadRequestTest, GetFailsAndWritesNothing) {
  const BadRequest& c = GetParam();
  // Starts at 99 so that the 0 expected below must have been written by the failing Get.
  DWORD returned = 99;
  uint32_t firstWord = 0;
  EXPECT_EQ(Send(c, false, &returned, &firstWord), c.expected);
  EXPECT_EQ(returned, 0u);
  // An identical read request is built afresh for comparison: its first word is what the data view
  // held before the call, so any write there shows.
  EXPECT_EQ(firstWord, BuildRegisterRequest(RegisterAccess::kRead, c.reg, c.selector, 0).Word(0));
}

TEST_P(BadRequestTest, SetFailsAndChangesNothing) {
  const BadRequest& c = GetParam();
  DWORD returned = 0;
  uint32_t firstWord = 0;
  EXPECT_EQ(Send(c, true, &returned, &firstWord), c.expected);
  uint32_t control = 0, status = 0;
  // Both registers are read with valid requests, whichever one the row aimed at, so a write that
  // landed in the wrong register is caught too.
  ASSERT_EQ(Read(0xE0, 1, &control, &returned), S_OK);
  ASSERT_EQ(Read(0x2C, 0, &status, &returned), S_OK);
  EXPECT_EQ(control, 0x78u);
  EXPECT_EQ(status, 0x10u);
}

// The names become test name suffixes, as in
// Table/BadRequestTest.SetFailsAndChangesNothing/NullData, so they must be unique and free of
// spaces and punctuation. The data length of 3 is one byte short of a 32-bit word.
INSTANTIATE_TEST_SUITE_P(
    Table, BadRequestTest,
    testing::Values(
        BadRequest{"OtherSet", &IID_IUnknown, 0, false, 40, false, 40, 0x2C, 0, E_PROP_SET_UNSUPPORTED},
        BadRequest{"OtherId", &kRegisterPropertySet, 7, false, 40, false, 40, 0x2C, 0, E_PROP_ID_UNSUPPORTED},
        BadRequest{"NullInstance", &kRegisterPropertySet, 0, true, 40, false, 40, 0x2C, 0, E_POINTER},
        BadRequest{"NullData", &kRegisterPropertySet, 0, false, 40, true, 40, 0x2C, 0, E_POINTER},
        BadRequest{"NoInstanceBytes", &kRegisterPropertySet, 0, false, 0, false, 40, 0x2C, 0, kTooShort},
        BadRequest{"InstanceWithoutValue", &kRegisterPropertySet, 0, false, 11, false, 40, 0x2C, 0, kTooShort},
        BadRequest{"DataShorterThanAWord", &kRegisterPropertySet, 0, false, 40, false, 3, 0x2C, 0, kTooShort},
        BadRequest{"UnknownRegister", &kRegisterPropertySet, 0, false, 40, false, 40, 0x2D, 0, E_INVALIDARG},
        BadRequest{"StatusWithSelectorOne", &kRegisterPropertySet, 0, false, 40, false, 40, 0x2C, 1, E_INVALIDARG},
        BadRequest{"ControlWithSelectorZero", &kRegisterPropertySet, 0, false, 40, false, 40, 0xE0, 0, E_INVALIDARG}),
    [](const testing::TestParamInfo<BadRequest>& param) { return param.param.name; });

}  // namespace
