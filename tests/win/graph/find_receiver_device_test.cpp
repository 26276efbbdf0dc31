// SPDX-License-Identifier: MIT
// Looking the receiver up as the first device of its category.
#include <gtest/gtest.h>

#include <wrl/client.h>

#include "graph_fixture.h"

namespace {

using Microsoft::WRL::ComPtr;

// Any category is looked up as given.
constexpr GUID kOtherCategory = {0x0D1E5C4A, 0x1B2C, 0x4D3E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};

// The second moniker is built with the same receiver as the expected result, so comparing filter
// pointers cannot show which device was bound. The empty boundInterfaces list is what proves that
// the lookup stopped at the first.
TEST_F(CaptureGraphTest, FindsTheFirstDeviceOfTheCategoryGiven) {
  TestMoniker second("second", static_cast<IBaseFilter*>(&world.receiver));
  world.devices.monikers.push_back(&second);

  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(S_OK, capture->FindReceiverDevice(kOtherCategory, filter.ReleaseAndGetAddressOf()));
  EXPECT_EQ(static_cast<IBaseFilter*>(&world.receiver), filter.Get());
  ASSERT_EQ(1u, world.deviceEnum.categories.size());
  EXPECT_TRUE(IsEqualGUID(kOtherCategory, world.deviceEnum.categories[0]));
  EXPECT_EQ(0u, world.deviceEnum.flags[0]);
  EXPECT_TRUE(second.boundInterfaces.empty());

  // The ComPtr still holds the reference the lookup returned, so it has to let go before the
  // counts can be checked at zero.
  filter.Reset();
  EXPECT_TRUE(world.AllReleased());
  EXPECT_TRUE(CaptureWorld::Released(second));
}

// One lookup outcome. arrange changes the doubles after SetUp has created the graph object but
// before the lookup runs. It is a plain function pointer, so its lambdas cannot capture and reach
// the doubles only through the world argument.
struct LookupCase {
  const char* name;
  void (*arrange)(CaptureWorld& world);
  HRESULT expected;
  bool found;
};

// A failure to create the device enumerator or to enumerate the category comes back unchanged,
// while an empty category, a failed Next or a failed binding all become E_FAIL.
const LookupCase kLookupCases[] = {
    {"Found", [](CaptureWorld&) {}, S_OK, true},
    {"BoundWithAnotherSuccess", [](CaptureWorld& w) { w.moniker.bindResult = 2; }, S_OK, true},
    {"EnumeratorNotCreated", [](CaptureWorld& w) { w.deviceEnumClass.createResult = E_OUTOFMEMORY; },
     E_OUTOFMEMORY, false},
    {"CategoryNotEnumerated", [](CaptureWorld& w) { w.deviceEnum.createResult = E_INVALIDARG; },
     E_INVALIDARG, false},
    {"CategoryEmpty", [](CaptureWorld& w) { w.deviceEnum.createResult = S_FALSE; }, E_FAIL, false},
    {"CategoryAnswersAnotherSuccess",
     [](CaptureWorld& w) {
       // 2 is not negative, so SUCCEEDED accepts it, yet here only S_OK will do. The same value
       // from a binding counts as found.
       w.deviceEnum.createResult = 2;
       w.deviceEnum.handOut = true;
     },
     E_FAIL, false},
    {"NoDevice", [](CaptureWorld& w) { w.devices.monikers.clear(); }, E_FAIL, false},
    {"EnumerationFails", [](CaptureWorld& w) { w.devices.nextResult = E_OUTOFMEMORY; }, E_FAIL, false},
    {"BindingFails", [](CaptureWorld& w) { w.moniker.bindResult = E_ACCESSDENIED; }, E_FAIL, false},
};

// Uses WithParamInterface because CaptureGraphTest already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class LookupTest : public CaptureGraphTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, AnswersAndReleasesTheLookup) {
  const LookupCase& c = GetParam();
  c.arrange(world);
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(c.expected, capture->FindReceiverDevice(kReceiverDeviceCategory, filter.ReleaseAndGetAddressOf()));
  EXPECT_EQ(c.found, filter != nullptr);
  // Checked while filter may still hold the receiver, so objects used only during the lookup must
  // be released by the time it returns. The full check has to wait for the Reset.
  EXPECT_TRUE(world.TransientsReleased());
  filter.Reset();
  EXPECT_TRUE(world.AllReleased());
}

INSTANTIATE_TEST_SUITE_P(Graph, LookupTest, ::testing::ValuesIn(kLookupCases), CaseName<LookupCase>);

}  // namespace
