// SPDX-License-Identifier: MIT
// ReceiverModel: the simulated receiver's registers and its arm state, driven by the bytes of
// register property requests. Windows-free, so that it is unit-tested and fuzzed natively.
//
// Requests: property set {A58FEE80-48F7-4CF1-A05F-869D1FAF763D}, id 0. The instance data starts
// right after the request's KSPROPERTY header and holds the selector, register and value words
// (little-endian); a get leaves the register's value in the first word of the property data.
// Register 0xE0 (control) is reached with selector 1, register 0x2C (status) with selector 0.
// Every length and pointer is checked before anything is read or written, so requests of any
// content and length are safe; a rejected request changes nothing.
//
// Arm state: the receiver starts armed. Sending a buffer disarms it and clears bit 2 of the
// status register. It is armed again after, in this order, a write of 0xE0 with bit 4 clear, a
// write of 0xE0 with bit 4 set and a write of 0x2C with bit 2 set. Writes while armed change only
// the register.
//
// Not thread-safe; ReceiverDevice serialises access.
#ifndef QUORLIN_FILTERS_RCSIM_RECEIVER_MODEL_H
#define QUORLIN_FILTERS_RCSIM_RECEIVER_MODEL_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "receiver_registers.h"
#include "register_request.h"

// Register values at power-on.
constexpr uint32_t kModelControlPowerOn = 0x00000078;
constexpr uint32_t kModelStatusPowerOn = 0x00000010;

// The instance data holds selector, register and value; a get's property data takes the result.
constexpr size_t kModelInstanceBytes = kRequestValueOffset + 4 - kRequestInstanceDataOffset;
constexpr size_t kModelResultBytes = 4;

enum class RequestStatus {
  kOk,
  kUnknownPropertySet,
  kUnknownPropertyId,
  kNullPointer,
  kTooShort,
  kUnknownRegister,
  kInjectedFault,
};

// One request as IKsPropertySet::Get or Set receives it. `set` is the property set GUID in its
// memory layout.
struct PropertyRequest {
  std::array<uint8_t, 16> set{};
  uint32_t id = 0;
  const uint8_t* instance = nullptr;
  size_t instanceLength = 0;
  uint8_t* data = nullptr;
  size_t dataLength = 0;
};

class ReceiverModel {
 public:
  // A get stores the register's value in the property data and the count of bytes written in
  // *returned (when not null; 0 when the get fails).
  RequestStatus Get(const PropertyRequest& request, size_t* returned);
  RequestStatus Set(const PropertyRequest& request);

  bool Armed() const { return step_ == ArmStep::kArmed; }
  // A buffer is being sent.
  void Disarm();
  // Re-arms at once, whatever step the re-arm had reached.
  void Arm() { step_ = ArmStep::kArmed; }
  // The next request of this kind to this register fails, after any already injected.
  void InjectFault(RegisterAccess access, uint32_t reg);
  // Every request of this kind to this register fails from now on.
  void Break(RegisterAccess access, uint32_t reg);

  uint32_t Control() const { return control_; }
  uint32_t Status() const { return status_; }

 private:
  enum class ArmStep { kArmed, kAwaitControlClear, kAwaitControlSet, kAwaitStatus };
  enum class Register { kControl, kStatus };
  struct Target {
    RequestStatus status;
    Register reg;
    uint32_t value;
  };

  Target Decode(const PropertyRequest& request) const;
  bool TakeFault(RegisterAccess access, Register reg);
  void Write(Register reg, uint32_t value);

  uint32_t control_ = kModelControlPowerOn;
  uint32_t status_ = kModelStatusPowerOn;
  ArmStep step_ = ArmStep::kArmed;
  // Pending injected faults, by access (read, write) and register (control, status).
  std::array<std::array<unsigned, 2>, 2> faults_{};
  // Requests that always fail, likewise.
  std::array<std::array<bool, 2>, 2> broken_{};
};

#endif
