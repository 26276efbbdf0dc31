// SPDX-License-Identifier: MIT
// The simulated receiver's handling of register property requests of any content and length,
// in any order with buffers sent, re-arms and injected faults. Each request's instance and
// property data live in heap blocks of exactly their length, so a read or write past either is
// an AddressSanitizer report. Besides that:
//   - a request is accepted exactly when its set, id, pointers, lengths and register are right;
//   - a get writes the register's value to the first four bytes of the data and nothing else,
//     and a refused get writes nothing and returns a count of 0;
//   - a refused set changes no register and no arm state; an accepted one sets its register;
//   - the receiver is never armed by anything but the full re-arm sequence or Arm().
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "receiver_model.h"
#include "register_request.h"

namespace {

constexpr size_t kMaxViewLength = 96;

enum class Operation { kGet, kSet, kDisarm, kArm, kInjectFault, kMaxValue = kInjectFault };

uint32_t WordAt(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// A block of exactly `size` bytes (or a null pointer); empty blocks still get an address.
struct View {
  std::vector<uint8_t> bytes;
  std::unique_ptr<uint8_t[]> block;
  bool null = false;

  uint8_t* data() { return null ? nullptr : block.get(); }
};

View MakeView(FuzzedDataProvider& input, const std::vector<uint8_t>& likely) {
  View view;
  view.null = input.ConsumeIntegralInRange<int>(0, 15) == 0;
  if (input.ConsumeBool()) {
    view.bytes = likely;
    view.bytes.resize(input.ConsumeIntegralInRange<size_t>(0, likely.size()));
  } else {
    view.bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, kMaxViewLength));
  }
  view.block.reset(new uint8_t[view.bytes.size() + (view.bytes.empty() ? 1 : 0)]);
  for (size_t i = 0; i < view.bytes.size(); ++i) view.block[i] = view.bytes[i];
  return view;
}

struct Request {
  PropertyRequest request;
  View instance;
  View data;
  // What the model must find in it.
  bool wellFormed = false;
  uint32_t selector = 0;
  uint32_t reg = 0;
  uint32_t value = 0;
};

// Mostly what the library sends, a block from BuildRegisterRequest seen through its two views;
// any of it may be cut short, replaced or nulled.
void MakeRequest(FuzzedDataProvider& input, RegisterAccess kind, Request& r) {
  const uint32_t reg = input.ConsumeBool() ? (input.ConsumeBool() ? 0xE0u : 0x2Cu)
                                           : input.ConsumeIntegral<uint32_t>();
  const uint32_t selector = input.ConsumeIntegralInRange<uint32_t>(0, 2);
  const uint32_t value = input.ConsumeIntegral<uint32_t>();
  const RegisterRequest block = BuildRegisterRequest(kind, reg, selector, value);
  const std::vector<uint8_t> instance(block.bytes.begin() + kRequestInstanceDataOffset,
                                      block.bytes.begin() + kRequestInstanceDataOffset + kRequestViewLength);
  const std::vector<uint8_t> data(block.bytes.begin(), block.bytes.begin() + kRequestViewLength);

  r.request.set = kRegisterPropertySetBytes;
  if (input.ConsumeIntegralInRange<int>(0, 15) == 0) r.request.set[input.ConsumeIntegralInRange<size_t>(0, 15)] ^= 1;
  r.request.id = input.ConsumeIntegralInRange<int>(0, 15) == 0 ? input.ConsumeIntegral<uint32_t>() : 0;
  r.instance = MakeView(input, instance);
  r.data = MakeView(input, data);
  r.request.instance = r.instance.data();
  r.request.instanceLength = r.instance.bytes.size();
  r.request.data = r.data.data();
  r.request.dataLength = r.data.bytes.size();

  r.wellFormed = r.request.set == kRegisterPropertySetBytes && r.request.id == kRegisterPropertyId &&
                 !r.instance.null && !r.data.null && r.instance.bytes.size() >= 12 &&
                 r.data.bytes.size() >= 4;
  if (r.instance.bytes.size() >= 12) {
    r.selector = WordAt(r.instance.bytes.data());
    r.reg = WordAt(r.instance.bytes.data() + 4);
    r.value = WordAt(r.instance.bytes.data() + 8);
  }
}

bool KnownRegister(const Request& r) {
  return (r.reg == kReceiverControlRegister && r.selector == kReceiverControlSelector) ||
         (r.reg == kReceiverStatusRegister && r.selector == kReceiverStatusSelector);
}

bool UnchangedData(Request& r, size_t from) {
  if (r.data.null) return true;
  for (size_t i = from; i < r.data.bytes.size(); ++i) {
    if (r.data.block[i] != r.data.bytes[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider input(bytes, size);
  ReceiverModel model;
  while (input.remaining_bytes() > 0) {
    const uint32_t control = model.Control();
    const uint32_t status = model.Status();
    const bool armed = model.Armed();
    switch (input.ConsumeEnum<Operation>()) {
      case Operation::kGet: {
        Request r;
        MakeRequest(input, RegisterAccess::kRead, r);
        size_t returned = 99;
        const RequestStatus result = model.Get(r.request, input.ConsumeBool() ? &returned : nullptr);
        QUORLIN_FUZZ_CHECK(result != RequestStatus::kOk || (r.wellFormed && KnownRegister(r)),
                           "get accepted a bad request (reg 0x%X selector %u)",
                           static_cast<unsigned>(r.reg), static_cast<unsigned>(r.selector));
        QUORLIN_FUZZ_CHECK(!(r.wellFormed && KnownRegister(r)) || result == RequestStatus::kOk ||
                               result == RequestStatus::kInjectedFault,
                           "get refused a good request: %d", static_cast<int>(result));
        if (result == RequestStatus::kOk) {
          const uint32_t expected = r.reg == kReceiverControlRegister ? control : status;
          QUORLIN_FUZZ_CHECK(WordAt(r.data.block.get()) == expected, "get returned 0x%X, register holds 0x%X",
                             static_cast<unsigned>(WordAt(r.data.block.get())), static_cast<unsigned>(expected));
          QUORLIN_FUZZ_CHECK(returned == 99 || returned == 4, "get reported %zu bytes", returned);
          QUORLIN_FUZZ_CHECK(UnchangedData(r, 4), "get wrote past the result word");
        } else {
          QUORLIN_FUZZ_CHECK(returned == 99 || returned == 0, "refused get reported %zu bytes", returned);
          QUORLIN_FUZZ_CHECK(UnchangedData(r, 0), "refused get wrote to the data");
        }
        QUORLIN_FUZZ_CHECK(model.Control() == control && model.Status() == status && model.Armed() == armed,
                           "a get changed the receiver");
        break;
      }
      case Operation::kSet: {
        Request r;
        MakeRequest(input, RegisterAccess::kWrite, r);
        const RequestStatus result = model.Set(r.request);
        QUORLIN_FUZZ_CHECK(result != RequestStatus::kOk || (r.wellFormed && KnownRegister(r)),
                           "set accepted a bad request (reg 0x%X selector %u)",
                           static_cast<unsigned>(r.reg), static_cast<unsigned>(r.selector));
        QUORLIN_FUZZ_CHECK(!(r.wellFormed && KnownRegister(r)) || result == RequestStatus::kOk ||
                               result == RequestStatus::kInjectedFault,
                           "set refused a good request: %d", static_cast<int>(result));
        QUORLIN_FUZZ_CHECK(UnchangedData(r, 0), "a set wrote to the data");
        if (result == RequestStatus::kOk) {
          const bool toControl = r.reg == kReceiverControlRegister;
          QUORLIN_FUZZ_CHECK((toControl ? model.Control() : model.Status()) == r.value &&
                                 (toControl ? model.Status() == status : model.Control() == control),
                             "set of 0x%X to register 0x%X", static_cast<unsigned>(r.value),
                             static_cast<unsigned>(r.reg));
          // Only the status write that ends the sequence arms the receiver.
          QUORLIN_FUZZ_CHECK(armed || !model.Armed() || (!toControl && (r.value & kReceiverStatusArmBit) != 0),
                             "a set of register 0x%X armed the receiver", static_cast<unsigned>(r.reg));
        } else {
          QUORLIN_FUZZ_CHECK(model.Control() == control && model.Status() == status && model.Armed() == armed,
                             "a refused set changed the receiver");
        }
        break;
      }
      case Operation::kDisarm:
        model.Disarm();
        QUORLIN_FUZZ_CHECK(!model.Armed() && (model.Status() & kReceiverStatusArmBit) == 0 &&
                               model.Control() == control,
                           "disarm");
        break;
      case Operation::kArm:
        model.Arm();
        QUORLIN_FUZZ_CHECK(model.Armed() && model.Control() == control && model.Status() == status, "arm");
        break;
      case Operation::kInjectFault:
        model.InjectFault(input.ConsumeBool() ? RegisterAccess::kWrite : RegisterAccess::kRead,
                          input.ConsumeBool() ? (input.ConsumeBool() ? 0xE0u : 0x2Cu)
                                              : input.ConsumeIntegral<uint32_t>());
        QUORLIN_FUZZ_CHECK(model.Control() == control && model.Status() == status && model.Armed() == armed,
                           "injecting a fault changed the receiver");
        break;
    }
  }
  return 0;
}
