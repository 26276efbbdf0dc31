// SPDX-License-Identifier: MIT
#include "receiver_model.h"

namespace {

// Decodes register requests from raw bytes and runs a state machine that follows the host's re-arm
// writes. Get and Set both go through Decode, then TakeFault, and touch a register only if both
// let them pass. Disarm starts the sequence that Write advances, while InjectFault adds to the
// counts that TakeFault uses up. Offsets here are relative to the instance data, not to the whole
// request.
constexpr size_t kInstanceSelector = kRequestSelectorOffset - kRequestInstanceDataOffset;
constexpr size_t kInstanceRegister = kRequestRegisterOffset - kRequestInstanceDataOffset;
constexpr size_t kInstanceValue = kRequestValueOffset - kRequestInstanceDataOffset;
static_assert(kInstanceValue + 4 == kModelInstanceBytes);

uint32_t WordAt(const uint8_t* bytes, size_t offset) {
  uint32_t word = 0;
  // The cast comes before the shift because a byte promotes to signed int, where a high byte
  // shifted by 24 could overflow. Reading by bytes also needs no alignment.
  for (size_t i = 0; i < 4; ++i) word |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return word;
}

void PutWord(uint8_t* bytes, uint32_t word) {
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}

size_t AccessIndex(RegisterAccess access) { return access == RegisterAccess::kRead ? 0 : 1; }

}  // namespace

ReceiverModel::Target ReceiverModel::Decode(const PropertyRequest& request) const {
  if (request.set != kRegisterPropertySetBytes) return {RequestStatus::kUnknownPropertySet, {}, 0};
  if (request.id != kRegisterPropertyId) return {RequestStatus::kUnknownPropertyId, {}, 0};
  if (request.instance == nullptr || request.data == nullptr) return {RequestStatus::kNullPointer, {}, 0};
  // Both lengths must pass before WordAt reads anything. A set needs room for a result too,
  // although its value comes from the instance data.
  if (request.instanceLength < kModelInstanceBytes || request.dataLength < kModelResultBytes) {
    return {RequestStatus::kTooShort, {}, 0};
  }
  const uint32_t selector = WordAt(request.instance, kInstanceSelector);
  const uint32_t reg = WordAt(request.instance, kInstanceRegister);
  const uint32_t value = WordAt(request.instance, kInstanceValue);
  // Register and selector must match as a pair; a known register with the other one's selector is
  // rejected as unknown.
  if (reg == kReceiverControlRegister && selector == kReceiverControlSelector) {
    return {RequestStatus::kOk, Register::kControl, value};
  }
  if (reg == kReceiverStatusRegister && selector == kReceiverStatusSelector) {
    return {RequestStatus::kOk, Register::kStatus, value};
  }
  return {RequestStatus::kUnknownRegister, {}, 0};
}

bool ReceiverModel::TakeFault(RegisterAccess access, Register reg) {
  if (broken_[AccessIndex(access)][static_cast<size_t>(reg)]) return true;
  unsigned& pending = faults_[AccessIndex(access)][static_cast<size_t>(reg)];
  if (pending == 0) return false;
  --pending;
  return true;
}

RequestStatus ReceiverModel::Get(const PropertyRequest& request, size_t* returned) {
  if (returned != nullptr) *returned = 0;
  const Target target = Decode(request);
  if (target.status != RequestStatus::kOk) return target.status;
  if (TakeFault(RegisterAccess::kRead, target.reg)) return RequestStatus::kInjectedFault;
  PutWord(request.data, target.reg == Register::kControl ? control_ : status_);
  if (returned != nullptr) *returned = kModelResultBytes;
  return RequestStatus::kOk;
}

RequestStatus ReceiverModel::Set(const PropertyRequest& request) {
  const Target target = Decode(request);
  if (target.status != RequestStatus::kOk) return target.status;
  if (TakeFault(RegisterAccess::kWrite, target.reg)) return RequestStatus::kInjectedFault;
  Write(target.reg, target.value);
  return RequestStatus::kOk;
}

// From a disarmed start, control 0x68 (bit 4 clear), control 0x78 (bit 4 set) and status 0x14 (bit
// 2 set) arm the receiver. Writing 0x78 first stores the value but leaves the step at
// kAwaitControlClear.
void ReceiverModel::Write(Register reg, uint32_t value) {
  if (reg == Register::kControl) {
    control_ = value;
    const bool armBit = (value & kReceiverControlArmBit) != 0;
    // A clear write restarts the sequence from any disarmed step, so a host that failed halfway
    // can begin again.
    if (!armBit && step_ != ArmStep::kArmed) {
      step_ = ArmStep::kAwaitControlSet;
    } else if (armBit && step_ == ArmStep::kAwaitControlSet) {
      step_ = ArmStep::kAwaitStatus;
    }
    return;
  }
  status_ = value;
  if ((value & kReceiverStatusArmBit) != 0 && step_ == ArmStep::kAwaitStatus) step_ = ArmStep::kArmed;
}

// Discards any partly completed re-arm. The control register keeps its value, so bit 4 may still
// be set while the receiver is disarmed.
void ReceiverModel::Disarm() {
  step_ = ArmStep::kAwaitControlClear;
  status_ &= ~kReceiverStatusArmBit;
}

// Other registers are ignored. Counts outlast Arm and Disarm, so an unused fault waits for a later
// matching request.
void ReceiverModel::InjectFault(RegisterAccess access, uint32_t reg) {
  if (reg == kReceiverControlRegister) {
    ++faults_[AccessIndex(access)][static_cast<size_t>(Register::kControl)];
  } else if (reg == kReceiverStatusRegister) {
    ++faults_[AccessIndex(access)][static_cast<size_t>(Register::kStatus)];
  }
}

void ReceiverModel::Break(RegisterAccess access, uint32_t reg) {
  if (reg == kReceiverControlRegister) {
    broken_[AccessIndex(access)][static_cast<size_t>(Register::kControl)] = true;
  } else if (reg == kReceiverStatusRegister) {
    broken_[AccessIndex(access)][static_cast<size_t>(Register::kStatus)] = true;
  }
}
