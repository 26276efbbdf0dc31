// SPDX-License-Identifier: MIT
#include "receiver_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixed_interface.h"
#include "register_request.h"

namespace {

// Checks the receiver's register model: what gets and sets do to its two registers, which order of
// writes arms it again, and how it answers injected faults and malformed requests. Most tests
// build a Request, pass its PropertyRequest to Get or Set, often through the Read and Write
// helpers, and then look at Control, Status and Armed. Two tests lay out the instance and data
// bytes by hand to pin the exact sizes. A new model starts out armed, so tests of the arming
// sequence call Disarm first.
constexpr uint32_t kControl = fixed::kControlRegister;
constexpr uint32_t kStatus = fixed::kStatusRegister;

// A request in the library's format: both 40-byte views of one 64-byte block.
class Request {
 public:
  // property_ holds pointers into block_, so a Request has to be used where it was made: a copy
  // would still point at the first one's block. The two views add up to 80 bytes over a 64-byte
  // block, so they overlap by at least 16.
  Request(RegisterAccess kind, uint32_t reg, uint32_t selector, uint32_t value = 0)
      : block_(BuildRegisterRequest(kind, reg, selector, value)) {
    property_.set = kRegisterPropertySetBytes;
    property_.id = kRegisterPropertyId;
    property_.instance = block_.InstanceData();
    property_.instanceLength = kRequestViewLength;
    property_.data = block_.PropertyData();
    property_.dataLength = kRequestViewLength;
  }

  // Handed out by mutable reference so that a test can shorten or spoil one field of an otherwise
  // valid request.
  PropertyRequest& Property() { return property_; }
  // Reads the block itself rather than property_.data, so it still works after a case has set that
  // pointer to null.
  uint32_t Result() const { return RegisterRequestResult(block_); }

 private:
  RegisterRequest block_;
  PropertyRequest property_;
};

// The selector must match the register: 1 for control, 0 for status. Other pairs are answered with
// kUnknownRegister.
uint32_t Read(ReceiverModel& model, uint32_t reg, uint32_t selector) {
  Request request(RegisterAccess::kRead, reg, selector);
  // 99 is neither the 4 of a successful get nor the 0 of a failed one, so a model that left the
  // count unwritten would be noticed.
  size_t returned = 99;
  EXPECT_EQ(model.Get(request.Property(), &returned), RequestStatus::kOk);
  EXPECT_EQ(returned, 4u);
  return request.Result();
}

// Returns the status instead of checking it, because the fault tests expect some writes to fail.
RequestStatus Write(ReceiverModel& model, uint32_t reg, uint32_t selector, uint32_t value) {
  Request request(RegisterAccess::kWrite, reg, selector, value);
  return model.Set(request.Property());
}

// The library's re-arm: read 0xE0, write it with bit 4 clear then set, read 0x2C, set bit 2.
void ReArm(ReceiverModel& model) {
  uint32_t control = Read(model, kControl, 1);
  // Both writes start from the value read once above: 0x78 becomes 0x68 with bit 4 clear, then
  // 0x78 again. The other bits keep their values.
  EXPECT_EQ(Write(model, kControl, 1, control & ~0x10u), RequestStatus::kOk);
  EXPECT_EQ(Write(model, kControl, 1, control | 0x10u), RequestStatus::kOk);
  const uint32_t status = Read(model, kStatus, 0);
  // From the status 0x10 this writes 0x14. It must come last, since a status write ahead of the
  // control pulse does not arm.
  EXPECT_EQ(Write(model, kStatus, 0, status | 0x04u), RequestStatus::kOk);
}

TEST(ReceiverModel, ReadsPowerOnValues) {
  ReceiverModel model;
  EXPECT_EQ(Read(model, kControl, 1), 0x78u);
  EXPECT_EQ(Read(model, kStatus, 0), 0x10u);
  EXPECT_TRUE(model.Armed());
}

TEST(ReceiverModel, GetWritesOnlyTheResultWord) {
  ReceiverModel model;
  // Three little-endian words: selector 1, register 0xE0 and a value of 0, which a get does not
  // use.
  std::vector<uint8_t> instance = {1, 0, 0, 0, 0xE0, 0, 0, 0, 0, 0, 0, 0};
  // Twice the size of the result and filled with 0xCC, so a get that wrote more than four bytes
  // would show in the second half.
  std::vector<uint8_t> data(8, 0xCC);
  PropertyRequest request;
  request.set = kRegisterPropertySetBytes;
  request.instance = instance.data();
  request.instanceLength = instance.size();
  request.data = data.data();
  request.dataLength = data.size();
  size_t returned = 0;
  ASSERT_EQ(model.Get(request, &returned), RequestStatus::kOk);
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(data, (std::vector<uint8_t>{0x78, 0, 0, 0, 0xCC, 0xCC, 0xCC, 0xCC}));
}

// Values with bits set across the whole word show that the model stores all 32 bits, not only the
// two that matter for arming.
TEST(ReceiverModel, WriteIsReadBackWithAllBits) {
  ReceiverModel model;
  EXPECT_EQ(Write(model, kControl, 1, 0xA1B2C3D4), RequestStatus::kOk);
  EXPECT_EQ(Write(model, kStatus, 0, 0x01020304), RequestStatus::kOk);
  EXPECT_EQ(Read(model, kControl, 1), 0xA1B2C3D4u);
  EXPECT_EQ(Read(model, kStatus, 0), 0x01020304u);
}

TEST(ReceiverModel, ValueIsTakenFromTheInstanceData) {
  ReceiverModel model;
  Request request(RegisterAccess::kWrite, kControl, 1, 0x11);
  request.Property().dataLength = 4;  // the value word lies beyond the property data
  EXPECT_EQ(model.Set(request.Property()), RequestStatus::kOk);
  // Control() looks at the register without a request, so this checks Set without depending on
  // Get.
  EXPECT_EQ(model.Control(), 0x11u);
}

TEST(ReceiverModel, LibraryReArmArmsAgain) {
  ReceiverModel model;
  model.Disarm();
  EXPECT_FALSE(model.Armed());
  ReArm(model);
  EXPECT_TRUE(model.Armed());
  EXPECT_EQ(model.Control(), 0x78u);
  // The power-on status 0x10 plus bit 2, which the last step of the re-arm sets.
  EXPECT_EQ(model.Status(), 0x14u);
}

TEST(ReceiverModel, DisarmClearsTheStatusArmBit) {
  ReceiverModel model;
  ASSERT_EQ(Write(model, kStatus, 0, 0xF0F4), RequestStatus::kOk);
  model.Disarm();
  // Only bit 2 goes: 0xF0F4 becomes 0xF0F0, and the control register is left alone.
  EXPECT_EQ(model.Status(), 0xF0F0u);
  EXPECT_EQ(model.Control(), 0x78u);
}

TEST(ReceiverModel, ArmDirectiveArmsAtAnyStep) {
  ReceiverModel model;
  model.Disarm();
  // Stops the sequence halfway, with bit 4 clear, to show that Arm() does not need the remaining
  // writes.
  ASSERT_EQ(Write(model, kControl, 1, 0x68), RequestStatus::kOk);
  model.Arm();
  EXPECT_TRUE(model.Armed());
}

struct WriteStep {
  uint32_t reg;
  uint32_t value;
};

struct ArmCase {
  const char* name;
  std::vector<WriteStep> writes;
  bool armed;
};

class ArmSequenceTest : public testing::TestWithParam<ArmCase> {};

TEST_P(ArmSequenceTest, ArmsOnlyAfterTheWholeSequenceInOrder) {
  ReceiverModel model;
  model.Disarm();
  for (const WriteStep& step : GetParam().writes) {
    // Picks the selector that goes with the register, so that no step is rejected and only the
    // order and values decide the result.
    ASSERT_EQ(Write(model, step.reg, step.reg == kControl ? 1 : 0, step.value), RequestStatus::kOk);
  }
  EXPECT_EQ(model.Armed(), GetParam().armed);
}

// Only bit 4 of control and bit 2 of status count: 0xFFFFFFEF clears, 0x10 sets and 0x04 arms. A
// status write before the pulse is not remembered. Clearing control again after it was set takes
// the sequence back, so the status write that follows does not arm. A status write without bit 2
// loses no progress: after 0x68, 0x78 and 0x10, a late 0x14 still arms.
INSTANTIATE_TEST_SUITE_P(
    Table, ArmSequenceTest,
    testing::Values(
        ArmCase{"Nothing", {}, false},
        ArmCase{"Library", {{kControl, 0x68}, {kControl, 0x78}, {kStatus, 0x14}}, true},
        ArmCase{"UpperBitsDoNotMatter", {{kControl, 0xFFFFFFEF}, {kControl, 0x10}, {kStatus, 0x04}}, true},
        ArmCase{"ClearTwice", {{kControl, 0x68}, {kControl, 0x68}, {kControl, 0x78}, {kStatus, 0x14}}, true},
        ArmCase{"StatusOnly", {{kStatus, 0x14}}, false},
        ArmCase{"ControlPulseWithoutStatus", {{kControl, 0x68}, {kControl, 0x78}}, false},
        ArmCase{"ControlNeverCleared", {{kControl, 0x78}, {kStatus, 0x14}}, false},
        ArmCase{"ControlNeverSetAgain", {{kControl, 0x68}, {kStatus, 0x14}}, false},
        ArmCase{"StatusBeforeControl", {{kStatus, 0x14}, {kControl, 0x68}, {kControl, 0x78}}, false},
        ArmCase{"StatusWithoutArmBit", {{kControl, 0x68}, {kControl, 0x78}, {kStatus, 0x10}}, false},
        ArmCase{"ControlClearedAgainBeforeStatus",
                {{kControl, 0x68}, {kControl, 0x78}, {kControl, 0x68}, {kStatus, 0x14}}, false},
        ArmCase{"StatusLate", {{kControl, 0x68}, {kControl, 0x78}, {kStatus, 0x10}, {kStatus, 0x14}}, true}),
    [](const testing::TestParamInfo<ArmCase>& param) { return param.param.name; });

TEST(ReceiverModel, InjectedReadFaultFailsTheNextReadOfThatRegisterOnly) {
  ReceiverModel model;
  model.InjectFault(RegisterAccess::kRead, kControl);
  EXPECT_EQ(Read(model, kStatus, 0), 0x10u);
  // Neither a read of the other register nor a write to this one uses up the fault. The new value
  // 0x79 also lets the last read tell a stored write from the power-on 0x78.
  EXPECT_EQ(Write(model, kControl, 1, 0x79), RequestStatus::kOk);

  Request failing(RegisterAccess::kRead, kControl, 1);
  size_t returned = 99;
  EXPECT_EQ(model.Get(failing.Property(), &returned), RequestStatus::kInjectedFault);
  EXPECT_EQ(returned, 0u);
  // A fresh request with the same arguments gives the word as it was before the get.
  EXPECT_EQ(failing.Result(), BuildRegisterRequest(RegisterAccess::kRead, kControl, 1, 0).Word(0))
      << "a failed get leaves the property data alone";

  EXPECT_EQ(Read(model, kControl, 1), 0x79u);
}

TEST(ReceiverModel, BrokenReadFailsEveryTimeAndOnlyThatRegister) {
  ReceiverModel model;
  model.Break(RegisterAccess::kRead, kControl);
  Request failing(RegisterAccess::kRead, kControl, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(model.Get(failing.Property(), nullptr), RequestStatus::kInjectedFault);
  EXPECT_EQ(Write(model, kControl, 1, 0x79), RequestStatus::kOk);
  EXPECT_EQ(model.Control(), 0x79u);
  EXPECT_EQ(Read(model, kStatus, 0), 0x10u);
}

TEST(ReceiverModel, InjectedWriteFaultDropsTheWrite) {
  ReceiverModel model;
  model.Disarm();
  model.InjectFault(RegisterAccess::kWrite, kStatus);
  // Faults queue up: two injections fail two writes, one each, and the third goes through.
  model.InjectFault(RegisterAccess::kWrite, kStatus);
  ASSERT_EQ(Write(model, kControl, 1, 0x68), RequestStatus::kOk);
  ASSERT_EQ(Write(model, kControl, 1, 0x78), RequestStatus::kOk);
  EXPECT_EQ(Write(model, kStatus, 0, 0x14), RequestStatus::kInjectedFault);
  EXPECT_EQ(Write(model, kStatus, 0, 0x14), RequestStatus::kInjectedFault);
  EXPECT_EQ(model.Status(), 0x10u);
  EXPECT_FALSE(model.Armed());
  // The failed writes did not undo the control pulse, so this single status write completes the
  // sequence.
  EXPECT_EQ(Write(model, kStatus, 0, 0x14), RequestStatus::kOk);
  EXPECT_TRUE(model.Armed());
}

TEST(ReceiverModel, RejectedRequestDoesNotTakeAnInjectedFault) {
  ReceiverModel model;
  model.InjectFault(RegisterAccess::kRead, kControl);
  Request wrongSelector(RegisterAccess::kRead, kControl, 0);
  // The selector is checked before faults are taken, so the fault is still there for the valid
  // request below. Get also accepts a null pointer for the returned length.
  EXPECT_EQ(model.Get(wrongSelector.Property(), nullptr), RequestStatus::kUnknownRegister);
  Request request(RegisterAccess::kRead, kControl, 1);
  EXPECT_EQ(model.Get(request.Property(), nullptr), RequestStatus::kInjectedFault);
}

// Another test source has a different struct of this name; the unnamed namespace keeps the two
// apart when they are linked together. The lambdas in the table must capture nothing, or they
// would not convert to this function pointer.
struct BadCase {
  const char* name;
  void (*spoil)(PropertyRequest&);
  RequestStatus status;
};

class BadRequestTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadRequestTest, GetIsRejectedAndTouchesNothing) {
  ReceiverModel model;
  Request request(RegisterAccess::kRead, kControl, 1);
  GetParam().spoil(request.Property());
  // Taken after the spoiling, so that the comparison shows only what Get changed and not the edit
  // made by the case.
  const uint32_t before = request.Result();
  size_t returned = 99;
  EXPECT_EQ(model.Get(request.Property(), &returned), GetParam().status);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(request.Result(), before);
}

TEST_P(BadRequestTest, SetIsRejectedAndChangesNothing) {
  ReceiverModel model;
  model.Disarm();
  ASSERT_EQ(Write(model, kControl, 1, 0x68), RequestStatus::kOk);
  ASSERT_EQ(Write(model, kControl, 1, 0x78), RequestStatus::kOk);
  // With the pulse already done, this write would arm the model if it were accepted, so a missing
  // check shows up in Armed() as well as in the status.
  Request request(RegisterAccess::kWrite, kStatus, 0, 0x14);
  GetParam().spoil(request.Property());
  EXPECT_EQ(model.Set(request.Property()), GetParam().status);
  EXPECT_EQ(model.Control(), 0x78u);
  EXPECT_EQ(model.Status(), 0x10u);
  EXPECT_FALSE(model.Armed());
}

// Changes the register word in the instance data (at offset 4) and the selector (offset 0).
void SetInstanceWord(PropertyRequest& request, size_t offset, uint32_t word) {
  // The caller must pass a request whose instance pointer is still valid. The cast drops a const
  // that belongs to the pointer only, as the block behind it is writable, and memcpy makes no
  // demand on alignment.
  std::memcpy(const_cast<uint8_t*>(request.instance) + offset, &word, 4);
}

// Every case runs against both a control get and a status set, so the selector cases that depend
// on the register write both words. The lengths are one byte short of the minimum: 11 of 12 for
// the instance data, 3 of 4 for the result. A set is rejected for short or null property data too,
// although its value comes from the instance data.
INSTANTIATE_TEST_SUITE_P(
    Table, BadRequestTest,
    testing::Values(
        BadCase{"OtherPropertySet", [](PropertyRequest& r) { r.set[15] ^= 1; }, RequestStatus::kUnknownPropertySet},
        BadCase{"OtherPropertyId", [](PropertyRequest& r) { r.id = 1; }, RequestStatus::kUnknownPropertyId},
        BadCase{"NullInstance", [](PropertyRequest& r) { r.instance = nullptr; }, RequestStatus::kNullPointer},
        BadCase{"NullData", [](PropertyRequest& r) { r.data = nullptr; }, RequestStatus::kNullPointer},
        BadCase{"NoInstance", [](PropertyRequest& r) { r.instanceLength = 0; }, RequestStatus::kTooShort},
        BadCase{"InstanceWithoutValue", [](PropertyRequest& r) { r.instanceLength = 11; }, RequestStatus::kTooShort},
        BadCase{"NoData", [](PropertyRequest& r) { r.dataLength = 0; }, RequestStatus::kTooShort},
        BadCase{"DataTooShortForResult", [](PropertyRequest& r) { r.dataLength = 3; }, RequestStatus::kTooShort},
        BadCase{"UnknownRegister", [](PropertyRequest& r) { SetInstanceWord(r, 4, 0xE1); }, RequestStatus::kUnknownRegister},
        BadCase{"ControlWithSelectorZero",
                [](PropertyRequest& r) { SetInstanceWord(r, 4, kControl); SetInstanceWord(r, 0, 0); },
                RequestStatus::kUnknownRegister},
        BadCase{"StatusWithSelectorOne",
                [](PropertyRequest& r) { SetInstanceWord(r, 4, kStatus); SetInstanceWord(r, 0, 1); },
                RequestStatus::kUnknownRegister},
        BadCase{"SelectorTwo", [](PropertyRequest& r) { SetInstanceWord(r, 0, 2); }, RequestStatus::kUnknownRegister}),
    [](const testing::TestParamInfo<BadCase>& param) { return param.param.name; });

TEST(ReceiverModel, ShortestRequestIsAccepted) {
  ReceiverModel model;
  // Exactly the three instance words and the result word, so a read past either shows up
  // under the address sanitizer.
  std::vector<uint8_t> instance = {0, 0, 0, 0, 0x2C, 0, 0, 0, 0x24, 0, 0, 0};
  std::vector<uint8_t> data(4, 0);
  PropertyRequest request;
  request.set = kRegisterPropertySetBytes;
  request.instance = instance.data();
  request.instanceLength = instance.size();
  request.data = data.data();
  request.dataLength = data.size();
  EXPECT_EQ(model.Set(request), RequestStatus::kOk);
  EXPECT_EQ(model.Status(), 0x24u);
  size_t returned = 0;
  // The same request now serves as a get: the value word in the instance data is ignored and the
  // stored 0x24 lands in the data buffer.
  EXPECT_EQ(model.Get(request, &returned), RequestStatus::kOk);
  EXPECT_EQ(data, (std::vector<uint8_t>{0x24, 0, 0, 0}));
}

}  // namespace
