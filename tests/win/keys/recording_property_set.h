// SPDX-License-Identifier: MIT
// Test double of the receiver's IKsPropertySet: answers register reads from a table, records
// every request with its bytes and time, and fails chosen requests on demand.
#ifndef QUORLIN_TESTS_RECORDING_PROPERTY_SET_H
#define QUORLIN_TESTS_RECORDING_PROPERTY_SET_H

#include <windows.h>
#include <strmif.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "filter_contracts.h"
#include "register_request.h"

// Each Get or Set is first turned into a RecordedRequest by Record, so requests that are about to
// fail are listed too. The register number is then taken from the sent bytes and looked up in the
// injected results. A failing code returns at once and leaves the register table alone; otherwise
// Set stores the value and Get hands it out, so a write is visible to later reads. Tests fill the
// maps before the calls and inspect requests afterwards.
struct RecordedRequest {
  RegisterAccess kind;
  GUID set;
  DWORD id;
  std::ptrdiff_t instanceOffset;  // instance data relative to property data
  DWORD instanceLength;
  DWORD propertyLength;
  bool bytesReturnedGiven;
  RegisterRequest block;  // the 64 bytes as sent
  LONGLONG time;          // performance counter

  // Decoded from the copied bytes at the offsets of the request layout, so a caller that puts a
  // word in the wrong place is noticed.
  DWORD Register() const { return Word(kRequestRegisterOffset); }
  DWORD Selector() const { return Word(kRequestSelectorOffset); }
  DWORD Value() const { return Word(kRequestValueOffset); }
  DWORD Word(size_t offset) const { return block.Word(offset); }
};

class RecordingPropertySet : public IKsPropertySet {
 public:
  // Register values a get returns; a register not listed reads as 0.
  std::map<DWORD, DWORD> registers;
  // Results to inject, by register; requests of registers not listed succeed.
  std::map<DWORD, HRESULT> getResult;
  // Only failing codes are injected: S_OK or S_FALSE in the map acts like no entry. An entry stays
  // in force for later requests of the same register until the test changes it.
  std::map<DWORD, HRESULT> setResult;
  std::vector<RecordedRequest> requests;
  LONG refs = 1;

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IKsPropertySet))) {
      *out = static_cast<IKsPropertySet*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
  // Reaching 0 deletes nothing. The object belongs to the test that declares it, and the count is
  // there to be checked.
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }

  STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID property,
                   DWORD propertyLength) override {
    // The reference points into the requests vector and holds until the next push_back, so it is
    // used within this call only.
    const RecordedRequest& request =
        Record(RegisterAccess::kWrite, set, id, instance, instanceLength, property, propertyLength, false);
    auto injected = setResult.find(request.Register());
    if (injected != setResult.end() && FAILED(injected->second)) return injected->second;
    registers[request.Register()] = request.Value();
    return S_OK;
  }

  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID property,
                   DWORD propertyLength, DWORD* bytesReturned) override {
    const RecordedRequest& request = Record(RegisterAccess::kRead, set, id, instance, instanceLength,
                                            property, propertyLength, bytesReturned != nullptr);
    auto injected = getResult.find(request.Register());
    if (injected != getResult.end() && FAILED(injected->second)) return injected->second;
    const DWORD value = registers[request.Register()];
    // The answer goes to the start of the caller's property data, as one DWORD. The recorded block
    // is a separate copy and keeps the bytes as they were sent.
    std::memcpy(property, &value, sizeof(value));
    if (bytesReturned) *bytesReturned = sizeof(value);
    return S_OK;
  }

  // Fails the running test, so a new dependency on this method cannot go unnoticed behind the
  // error code.
  STDMETHODIMP QuerySupported(REFGUID, DWORD, DWORD*) override {
    ADD_FAILURE() << "unexpected call: QuerySupported";
    return E_NOTIMPL;
  }

  // Keeps the order of the writes and includes those that were answered with an injected failure.
  std::vector<DWORD> WrittenValues(DWORD reg) const {
    std::vector<DWORD> values;
    for (const RecordedRequest& r : requests)
      if (r.kind == RegisterAccess::kWrite && r.Register() == reg) values.push_back(r.Value());
    return values;
  }

 private:
  const RecordedRequest& Record(RegisterAccess kind, REFGUID set, DWORD id, LPVOID instance,
                                DWORD instanceLength, LPVOID property, DWORD propertyLength,
                                bool bytesReturnedGiven) {
    RecordedRequest r{};
    r.kind = kind;
    r.set = set;
    r.id = id;
    // The subtraction needs both pointers to lie in the same block. The result is negative if the
    // instance data comes first.
    r.instanceOffset = static_cast<const uint8_t*>(instance) - static_cast<const uint8_t*>(property);
    r.instanceLength = instanceLength;
    r.propertyLength = propertyLength;
    r.bytesReturnedGiven = bytesReturnedGiven;
    // Both views lie in one 64-byte block that starts at the property data.
    std::memcpy(r.block.bytes.data(), property, r.block.bytes.size());
    // Taken on arrival, before the request is answered, so the distance between two entries is the
    // time between the calls.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    r.time = now.QuadPart;
    requests.push_back(r);
    return requests.back();
  }
};

#endif
