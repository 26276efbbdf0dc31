// SPDX-License-Identifier: MIT
// The filter base on its own (filters/common), through a fixture filter of the test's own with
// an output pin of two media types and an input pin, and a peer pin double that records what the
// output pin asks of it. The expected results are those of Windows' own filters.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base_filter.h"
#include "com_object.h"
#include "filter_test_support.h"
#include "input_pin.h"
#include "media_type.h"
#include "output_pin.h"

namespace {

// {8E1B2F6A-3C47-4D2B-9A51-6F0C7D3E2B10}
constexpr CLSID kFixtureClsid = {0x8e1b2f6a, 0x3c47, 0x4d2b, {0x9a, 0x51, 0x6f, 0x0c, 0x7d, 0x3e, 0x2b, 0x10}};

// The output pin's types, in order.
AM_MEDIA_TYPE FixtureType(int index) {
  // Index 0 gives the stream type and any other index the audio type, so there is no range check
  // here; GetMediaType does that before it calls.
  AM_MEDIA_TYPE type;
  // Zeroing leaves cbFormat at 0 and pbFormat and pUnk null, so the type owns no format block or
  // object and can be returned by value with nothing to free.
  std::memset(&type, 0, sizeof(type));
  type.majortype = index == 0 ? MEDIATYPE_Stream : MEDIATYPE_Audio;
  type.subtype = index == 0 ? MEDIASUBTYPE_None : MEDIASUBTYPE_PCM;
  type.formattype = FORMAT_None;
  type.bFixedSizeSamples = TRUE;
  // Connect tests ask for 999 instead, so the size alone tells the pin's own type from a requested
  // one.
  type.lSampleSize = 40;
  return type;
}

// Must agree with FixtureType: a larger value alone would list the audio type twice, and the
// expected counts and skips below rely on two types.
constexpr int kTypeCount = 2;

// Offers the two fixture types in a fixed order, which both the media type enumerator tests and
// the Connect rows depend on.
class FixtureOutputPin final : public OutputPin {
 public:
  explicit FixtureOutputPin(BaseFilter* filter) : OutputPin(filter, L"Out") {}

  // Accepts a type that matches either fixture type. A requested size of 999 still has to pass
  // against the fixture's 40, while a video type matches neither and is refused before the peer is
  // asked.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override {
    for (int i = 0; i < kTypeCount; ++i) {
      if (MediaTypeMatches(FixtureType(i), type)) return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int index, MediaType* type) override {
    // VFW_S_NO_MORE_ITEMS is a success code, so a caller walking the list has to compare with
    // S_OK; a SUCCEEDED test would not see the end.
    if (index < 0 || index >= kTypeCount) return VFW_S_NO_MORE_ITEMS;
    return type->Set(FixtureType(index));
  }

 protected:
  void GetAllocatorRequest(ALLOCATOR_PROPERTIES* request) override {
    // Each field is only raised to its minimum, so larger wishes already in the request survive:
    // cbBuffer 0 becomes 64, but 100 stays 100. The standard memory allocator refuses an alignment
    // of 0, hence the last minimum.
    if (request->cBuffers < 1) request->cBuffers = 1;
    if (request->cbBuffer < 64) request->cbBuffer = 64;
    if (request->cbAlign < 1) request->cbAlign = 1;
  }
};

// Takes any type and proposes none of its own, so the type of a connection has to come from the
// peer's side.
class FixtureInputPin final : public InputPin {
 public:
  explicit FixtureInputPin(BaseFilter* filter) : InputPin(filter, L"In") {}

  HRESULT STDMETHODCALLTYPE Receive(IMediaSample*) override { return S_OK; }
  HRESULT CheckMediaType(const AM_MEDIA_TYPE&) override { return S_OK; }
  HRESULT GetMediaType(int, MediaType*) override { return VFW_S_NO_MORE_ITEMS; }
};

class FixtureFilter final : public BaseFilter {
 public:
  // The pins receive this filter's pointer while it is still being built; the BaseFilter part is
  // complete by then, but the other pin may not be.
  FixtureFilter() : BaseFilter(kFixtureClsid), output_(this), input_(this) {}

  int PinCount() const override { return 2; }
  // This order is what the pin enumerator tests expect: output at 0, input at 1. PinCount has to
  // agree with it, and an index outside that range gives null.
  BasePin* PinAt(int index) override {
    if (index == 0) return &output_;
    return index == 1 ? &input_ : nullptr;
  }

 protected:
  HRESULT OnPause(FILTER_STATE) override { return S_OK; }
  HRESULT OnRun(REFERENCE_TIME) override { return S_OK; }
  HRESULT OnStop() override { return S_OK; }

 private:
  // Private, so a test cannot put the filter on the stack or delete it directly; its life is
  // governed by its references.
  ~FixtureFilter() override = default;

  // The pins are plain members and so die with the filter; a pin pointer must not be used after
  // the filter is gone.
  FixtureOutputPin output_;
  FixtureInputPin input_;
};

// A pin of another filter, with IMemInputPin, that the fixture's pins connect to. It answers
// QueryDirection with `direction`, ReceiveConnection with `receiveResult`, and counts the calls.
// Its reference count is its own and starts at zero; the test holds it on the stack.
class PeerPin final : public IPin, public IMemInputPin {
 public:
  PIN_DIRECTION direction = PINDIR_INPUT;
  HRESULT receiveResult = S_OK;
  // Counts refused calls as well as accepted ones, which lets a test see how many types were
  // offered.
  int receiveCalls = 0;
  // Holds the last accepted type; a refusal leaves it as it was.
  MediaType received;
  LONG refs = 0;

  // Both base interfaces derive from IUnknown, so a cast has to pick one. IUnknown is answered
  // through the IPin side each time, which keeps a single COM identity. A successful answer adds a
  // reference that the caller must release.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin)) {
      *object = static_cast<IPin*>(this);
    } else if (IsEqualIID(riid, IID_IMemInputPin)) {
      *object = static_cast<IMemInputPin*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
  // Reaching zero destroys nothing, because the fixture owns the object; the count only shows
  // whether references balance.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }

  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  // The call is counted before the answer is chosen. The connecting pin is not stored, so the peer
  // holds no reference back to the fixture's filter.
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE* type) override {
    ++receiveCalls;
    if (SUCCEEDED(receiveResult)) received.Set(*type);
    return receiveResult;
  }
  HRESULT STDMETHODCALLTYPE Disconnect() override { return S_OK; }
  // Stays at "not connected" even after an accepted connection, since the double records types and
  // calls but not connection state.
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override {
    *pin = nullptr;
    return VFW_E_NOT_CONNECTED;
  }
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* answer) override {
    *answer = direction;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // IMemInputPin: no allocator of its own, so the output pin brings one.
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override {
    *allocator = nullptr;
    return VFW_E_NO_ALLOCATOR;
  }
  // Accepts the allocator without keeping it, so the peer adds no reference to it.
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample**, long, long* processed) override {
    *processed = 0;
    return S_OK;
  }
  // S_FALSE states that Receive does not block.
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }
};

// Builds a new filter for each test and reaches it through its COM interfaces, with both pins
// looked up by name. Teardown then checks that the filter and the peer were left with no stray
// references.
class FilterBaseTest : public testing::Test {
 protected:
  void SetUp() override {
    // Requires S_OK exactly: S_FALSE would mean COM was already initialised on this thread, for
    // example by a test that did not balance its call.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ComPtr<FixtureFilter> made = MakeComObject<FixtureFilter>();
    ASSERT_NE(made, nullptr);
    // As adds a reference for filter_, and the creator's own goes when `made` leaves scope at the
    // end of SetUp.
    ASSERT_EQ(made.As(&filter_), S_OK);
    ASSERT_EQ(filter_->FindPin(L"Out", &output_), S_OK);
    ASSERT_EQ(filter_->FindPin(L"In", &input_), S_OK);
  }

  void TearDown() override {
    // The pins go first, so that filter_ holds the last reference when its release is checked.
    output_.Reset();
    input_.Reset();
    // TearDown also runs after a failed assertion in SetUp, when filter_ may still be null.
    if (filter_ != nullptr) EXPECT_LAST_RELEASE(filter_);
    EXPECT_EQ(peer_.refs, 0) << "the pins hold no reference to the peer";
    CoUninitialize();
  }

  ComPtr<IBaseFilter> filter_;
  ComPtr<IPin> output_;
  ComPtr<IPin> input_;
  // Declared last and so destroyed first, before the pointers above. A pin still connected to it
  // would be left with a dangling pointer, hence the count check in TearDown.
  PeerPin peer_;
};

// Releases what Next handed out; each must have been a pin of the fixture.
void ReleasePins(IPin** pins, ULONG count) {
  // The count has to be the number actually fetched, not the number asked for, as slots beyond it
  // may be null or hold pointers already released.
  for (ULONG i = 0; i < count; ++i) pins[i]->Release();
}

TEST_F(FilterBaseTest, PinEnumeratorNext) {
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(filter_->EnumPins(&pins), S_OK);
  IPin* got[3] = {};
  // A value no call can return, so a Next that leaves the count unwritten is noticed.
  ULONG fetched = 99;

  EXPECT_EQ(pins->Next(1, got, nullptr), S_OK) << "one pin needs no count";
  EXPECT_EQ(got[0], output_.Get());
  ReleasePins(got, 1);
  EXPECT_EQ(pins->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], input_.Get());
  ReleasePins(got, 1);
  EXPECT_EQ(pins->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  ASSERT_EQ(pins->Reset(), S_OK);
  // Without a count the caller could not learn how many of two pins it got, so only a request for
  // one may omit it.
  EXPECT_EQ(pins->Next(2, got, nullptr), E_INVALIDARG);
  EXPECT_EQ(pins->Next(2, got, &fetched), S_OK) << "the refused call took nothing";
  EXPECT_EQ(fetched, 2u);
  ReleasePins(got, 2);
  ASSERT_EQ(pins->Reset(), S_OK);
  // Only two of three pins exist. S_FALSE still hands out two references, which is why the release
  // below goes by `fetched`.
  EXPECT_EQ(pins->Next(3, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  ReleasePins(got, fetched);
  // The enumerator is at the end here, so E_POINTER rather than S_FALSE shows that the null array
  // is checked before the position.
  EXPECT_EQ(pins->Next(1, nullptr, &fetched), E_POINTER);
  EXPECT_LAST_RELEASE(pins);
}

TEST_F(FilterBaseTest, PinEnumeratorSkipPastTheEndKeepsItsPlace) {
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(filter_->EnumPins(&pins), S_OK);
  IPin* got[1] = {};
  // With two pins, a skip of 3 from place 0 is refused and stays at 0, so a skip of 2 then fits
  // exactly and reaches the end.
  EXPECT_EQ(pins->Skip(3), S_FALSE);
  EXPECT_EQ(pins->Skip(2), S_OK) << "the refused skip moved nothing";
  EXPECT_EQ(pins->Skip(1), S_FALSE);
  EXPECT_EQ(pins->Next(1, got, nullptr), S_FALSE);
  ASSERT_EQ(pins->Reset(), S_OK);
  EXPECT_EQ(pins->Skip(1), S_OK);
  // From place 1 a skip of 2 would reach 3, past the two pins. The place stays 1, so Next gives
  // the input pin.
  EXPECT_EQ(pins->Skip(2), S_FALSE);
  ASSERT_EQ(pins->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0], input_.Get());
  ReleasePins(got, 1);
  EXPECT_LAST_RELEASE(pins);
}

TEST_F(FilterBaseTest, PinEnumeratorCloneStartsWhereTheOriginalIs) {
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(filter_->EnumPins(&pins), S_OK);
  ASSERT_EQ(pins->Skip(1), S_OK);
  ComPtr<IEnumPins> clone;
  ASSERT_EQ(pins->Clone(&clone), S_OK);
  EXPECT_EQ(pins->Clone(nullptr), E_POINTER);
  // Moves the original to the end at 2 while the clone stays at 1; a shared position would make
  // the clone's Next fail.
  ASSERT_EQ(pins->Skip(1), S_OK);
  IPin* got[1] = {};
  EXPECT_EQ(pins->Next(1, got, nullptr), S_FALSE);
  ASSERT_EQ(clone->Next(1, got, nullptr), S_OK) << "the clone moves on its own";
  EXPECT_EQ(got[0], input_.Get());
  ReleasePins(got, 1);
  EXPECT_LAST_RELEASE(clone);
  EXPECT_LAST_RELEASE(pins);
}

// Frees the types Next handed out, checking each against the fixture's type of that place.
void CheckAndFreeTypes(AM_MEDIA_TYPE** types, ULONG count, int first) {
  for (ULONG i = 0; i < count; ++i) {
    // `first` is the place of types[0] in the pin's list, so after one skip a test passes 1.
    // Comparing the major type is enough, as it differs between the two fixture types.
    EXPECT_TRUE(IsEqualGUID(types[i]->majortype, FixtureType(first + static_cast<int>(i)).majortype))
        << "type " << first + static_cast<int>(i);
    DeleteTaskMemMediaType(types[i]);
  }
}

TEST_F(FilterBaseTest, MediaTypeEnumeratorNext) {
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(output_->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* got[3] = {};
  ULONG fetched = 99;

  // An assertion, not an expectation, because the helper dereferences the returned pointers and a
  // failed Next may have left them null.
  ASSERT_EQ(types->Next(1, got, nullptr), S_OK);
  CheckAndFreeTypes(got, 1, 0);
  ASSERT_EQ(types->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  CheckAndFreeTypes(got, 1, 1);
  EXPECT_EQ(types->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  ASSERT_EQ(types->Reset(), S_OK);
  EXPECT_EQ(types->Next(2, got, nullptr), E_INVALIDARG);
  ASSERT_EQ(types->Next(2, got, &fetched), S_OK) << "the refused call took nothing";
  EXPECT_EQ(fetched, 2u);
  CheckAndFreeTypes(got, 2, 0);
  ASSERT_EQ(types->Reset(), S_OK);
  EXPECT_EQ(types->Next(3, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  CheckAndFreeTypes(got, fetched, 0);
  // As with pins, the null array is reported even though the enumerator is at the end.
  EXPECT_EQ(types->Next(1, nullptr, &fetched), E_POINTER);
  EXPECT_LAST_RELEASE(types);
}

// Unlike the pin enumerator's, a skip past the end leaves the media type enumerator at the end.
TEST_F(FilterBaseTest, MediaTypeEnumeratorSkipPastTheEndGoesToTheEnd) {
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(output_->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* got[1] = {};
  // From place 0 a skip of 3 returns S_FALSE but moves to the end at 2, so the skip of 1 and the
  // Next that follow find nothing.
  EXPECT_EQ(types->Skip(3), S_FALSE);
  EXPECT_EQ(types->Skip(1), S_FALSE);
  EXPECT_EQ(types->Next(1, got, nullptr), S_FALSE);
  ASSERT_EQ(types->Reset(), S_OK);
  // Landing exactly on the end counts as a full skip and gives S_OK; only going beyond it gives
  // S_FALSE.
  EXPECT_EQ(types->Skip(2), S_OK);
  EXPECT_EQ(types->Skip(1), S_FALSE);
  ASSERT_EQ(types->Reset(), S_OK);
  EXPECT_EQ(types->Skip(1), S_OK);
  ASSERT_EQ(types->Next(1, got, nullptr), S_OK);
  CheckAndFreeTypes(got, 1, 1);
  EXPECT_LAST_RELEASE(types);
}

TEST_F(FilterBaseTest, MediaTypeEnumeratorCloneStartsWhereTheOriginalIs) {
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(output_->EnumMediaTypes(&types), S_OK);
  ASSERT_EQ(types->Skip(1), S_OK);
  ComPtr<IEnumMediaTypes> clone;
  ASSERT_EQ(types->Clone(&clone), S_OK);
  EXPECT_EQ(types->Clone(nullptr), E_POINTER);
  // The original is now at the end and the clone still at 1, so the clone's type is checked
  // against the audio type.
  ASSERT_EQ(types->Skip(1), S_OK);
  AM_MEDIA_TYPE* got[1] = {};
  EXPECT_EQ(types->Next(1, got, nullptr), S_FALSE);
  ASSERT_EQ(clone->Next(1, got, nullptr), S_OK) << "the clone moves on its own";
  CheckAndFreeTypes(got, 1, 1);
  EXPECT_LAST_RELEASE(clone);
  EXPECT_LAST_RELEASE(types);
}

// The output pin's Connect, by requested type, peer direction and peer answer.
struct ConnectCase {
  // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
  // digits and underscores.
  const char* name;
  // When false, Connect gets a null type and the two GUIDs below are not used.
  bool typeGiven;
  GUID major;
  // GUID_NULL makes the request partial: the pin then tries those of its own types that fit,
  // instead of offering the request itself.
  GUID format;
  PIN_DIRECTION peerDirection;
  HRESULT peerAnswer;
  HRESULT expected;
  // Zero means the pin has to fail before it asks the peer.
  int receiveCalls;
};

class FilterBaseConnectTest : public FilterBaseTest, public testing::WithParamInterface<ConnectCase> {};

TEST_P(FilterBaseConnectTest, Connect) {
  const ConnectCase& row = GetParam();
  peer_.direction = row.peerDirection;
  peer_.receiveResult = row.peerAnswer;
  // Starts from the audio type, so the PCM subtype stays even in the video rows, which therefore
  // match neither fixture type.
  AM_MEDIA_TYPE type = FixtureType(1);
  type.majortype = row.major;
  type.formattype = row.format;
  type.lSampleSize = 999;  // a fully specified type connects as given
  EXPECT_EQ(output_->Connect(&peer_, row.typeGiven ? &type : nullptr), row.expected);
  EXPECT_EQ(peer_.receiveCalls, row.receiveCalls);
  ComPtr<IPin> connected;
  if (SUCCEEDED(row.expected)) {
    ASSERT_EQ(output_->ConnectedTo(&connected), S_OK);
    EXPECT_EQ(connected.Get(), static_cast<IPin*>(&peer_));
    connected.Reset();
    if (row.typeGiven) {
      // Seeing 999 and not 40 proves that the peer was offered the request itself, not the pin's
      // own audio type.
      EXPECT_EQ(peer_.received.Get().lSampleSize, 999);
    }
    // Only this side is disconnected; that alone has to drop the pin's reference to the peer, or
    // the count in TearDown is not zero.
    EXPECT_EQ(output_->Disconnect(), S_OK);
  } else {
    // A failed attempt must leave no half-made connection, even when the peer was asked and
    // refused.
    EXPECT_EQ(output_->ConnectedTo(&connected), VFW_E_NOT_CONNECTED);
  }
}

// A refused full type returns the peer's own error, whereas a search through the pin's types ends
// in VFW_E_NO_ACCEPTABLE_TYPES. With no type given, a refusing peer is asked twice, once per type,
// and a willing one once. The partial audio type fits only the second type, so it costs one call.
INSTANTIATE_TEST_SUITE_P(
    Rows, FilterBaseConnectTest,
    testing::Values(
        ConnectCase{"PeerIsAnOutputPin", false, GUID_NULL, GUID_NULL, PINDIR_OUTPUT, S_OK, VFW_E_INVALID_DIRECTION,
                    0},
        ConnectCase{"PeerIsAnOutputPinWithAFullType", true, MEDIATYPE_Audio, FORMAT_None, PINDIR_OUTPUT, S_OK,
                    VFW_E_INVALID_DIRECTION, 0},
        ConnectCase{"FullTypeThePeerTakes", true, MEDIATYPE_Audio, FORMAT_None, PINDIR_INPUT, S_OK, S_OK, 1},
        ConnectCase{"FullTypeThePeerRefuses", true, MEDIATYPE_Audio, FORMAT_None, PINDIR_INPUT,
                    VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED, 1},
        ConnectCase{"FullTypeThePinRefuses", true, MEDIATYPE_Video, FORMAT_None, PINDIR_INPUT, S_OK,
                    VFW_E_TYPE_NOT_ACCEPTED, 0},
        ConnectCase{"PartialTypeThePeerRefuses", true, MEDIATYPE_Audio, GUID_NULL, PINDIR_INPUT,
                    VFW_E_TYPE_NOT_ACCEPTED, VFW_E_NO_ACCEPTABLE_TYPES, 1},
        ConnectCase{"PartialTypeMatchingNone", true, MEDIATYPE_Video, GUID_NULL, PINDIR_INPUT, S_OK,
                    VFW_E_NO_ACCEPTABLE_TYPES, 0},
        ConnectCase{"NoTypeThePeerRefuses", false, GUID_NULL, GUID_NULL, PINDIR_INPUT, VFW_E_TYPE_NOT_ACCEPTED,
                    VFW_E_NO_ACCEPTABLE_TYPES, kTypeCount},
        ConnectCase{"NoTypeThePeerTakes", false, GUID_NULL, GUID_NULL, PINDIR_INPUT, S_OK, S_OK, 1}),
    [](const testing::TestParamInfo<ConnectCase>& param) { return param.param.name; });

TEST_F(FilterBaseTest, InputPinGetAllocatorAnswersTheAgreedAllocator) {
  ComPtr<IMemInputPin> samples;
  ASSERT_EQ(input_.As(&samples), S_OK);
  ComPtr<IMemAllocator> got;
  EXPECT_EQ(samples->GetAllocator(&got), VFW_E_NO_ALLOCATOR) << "none agreed yet";
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(samples->GetAllocator(nullptr), E_POINTER);
  EXPECT_EQ(samples->NotifyAllocator(nullptr, TRUE), E_POINTER);

  // The roles are swapped here: the peer stands for the upstream output pin, and the test makes
  // the calls such a pin would make.
  peer_.direction = PINDIR_OUTPUT;
  AM_MEDIA_TYPE type = FixtureType(0);
  ASSERT_EQ(input_->ReceiveConnection(&peer_, &type), S_OK);
  ComPtr<IMemAllocator> agreed;
  ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&agreed)), S_OK);
  ASSERT_EQ(samples->NotifyAllocator(agreed.Get(), TRUE), S_OK);
  ASSERT_EQ(samples->GetAllocator(&got), S_OK);
  EXPECT_EQ(got.Get(), agreed.Get());
  // Gives back the reference from GetAllocator, as any left over would spoil the last-release
  // check on `agreed`.
  got.Reset();

  ASSERT_EQ(input_->Disconnect(), S_OK);
  EXPECT_EQ(samples->GetAllocator(&got), VFW_E_NO_ALLOCATOR) << "the allocator went with the connection";
  samples.Reset();
  // Passes only if Disconnect released the pin's reference to the allocator, leaving the test's
  // own as the last one.
  EXPECT_LAST_RELEASE(agreed);
}

// No other interface or pin is requested here, so a leftover reference could only come from
// creation itself.
TEST_F(FilterBaseTest, MakeComObjectHoldsTheCreatorsOneReference) {
  ComPtr<FixtureFilter> made = MakeComObject<FixtureFilter>();
  ASSERT_NE(made, nullptr);
  EXPECT_LAST_RELEASE(made);
}

}  // namespace
