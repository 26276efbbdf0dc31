// SPDX-License-Identifier: MIT
// The media types a receiver's output pin may offer, through the whole road: for each, the
// library's Connect joins the simulator to the dump filter directly, with the simulator's type,
// and keys arrive at the host window.
#include <gtest/gtest.h>

#include <dshow.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "filter_contracts.h"
#include "key_host.h"
#include "receiver_media_type.h"
#include "receiver_tap.h"
#include "remote_control_dll.h"
#include "simulator_script.h"
#include "unique_apartment.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kKeysDueMs = 8000;

struct TypeCase {
  const char* name;
  const char* directive;  // the script's type line, if any
  GUID major;
  GUID subtype;
  GUID format;
  // Only the presence of a format block is compared, through a nonzero cbFormat; its contents are
  // not looked at.
  bool formatBlock;
  BOOL fixedSize;
};

class OfferedTypes : public testing::TestWithParam<TypeCase> {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(com_.result());
    ASSERT_HRESULT_SUCCEEDED(tap_.Result());
    ASSERT_TRUE(library_.Loaded()) << "QuorlinPCIRC.dll not found beside the test";
  }

  // The library is unloaded before the tap is closed, because Close reports the references still
  // held and zero is expected. Fixture members are still alive here, so the unload cannot be left
  // to the destructor of library_.
  void TearDown() override {
    library_.Unload();
    EXPECT_EQ(tap_.Close(), 0u) << "references to the tap's class object left";
  }

  // Declared first so that it is destroyed last: COM stays initialised while the members below it
  // are torn down.
  win32::unique_apartment com_{COINIT_APARTMENTTHREADED};
  KeyHost host_;
  ReceiverTap tap_;
  RemoteControlDll library_;
};

TEST_P(OfferedTypes, ConnectDirectlyAndKeysArrive) {
  const TypeCase& test = GetParam();
  // The key is bits 8 to 15 of a code: 0x00FF0CF3 gives 0x0C and 0x00FF18E7 gives 0x18.
  SimulatorScript script(std::string(test.directive) + "\n" + CodeLine(0x00FF0CF3) + CodeLine(0x00FF18E7));
  const HRESULT result = library_.Init(host_.Handle(), 0);
  ASSERT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;

  ASSERT_NE(tap_.Registers(), nullptr) << "the library's receiver was not made through the tap";
  ComPtr<IBaseFilter> receiver;
  ASSERT_EQ(tap_.Registers()->QueryInterface(IID_PPV_ARGS(&receiver)), S_OK);
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(receiver->EnumPins(&pins), S_OK);
  ComPtr<IPin> output;
  ASSERT_EQ(pins->Next(1, &output, nullptr), S_OK);
  ComPtr<IPin> peer;
  ASSERT_EQ(output->ConnectedTo(&peer), S_OK);
  PIN_INFO info;
  ASSERT_EQ(peer->QueryPinInfo(&info), S_OK);
  CLSID peerClass = GUID_NULL;
  ComPtr<IBaseFilter> peerFilter;
  // QueryPinInfo hands back pFilter with a reference already added. Attach takes that one over; a
  // plain assignment would add a second and leak the first.
  peerFilter.Attach(info.pFilter);
  ASSERT_EQ(peerFilter->GetClassID(&peerClass), S_OK);
  EXPECT_TRUE(IsEqualCLSID(peerClass, kDumpFilterClsid)) << "no filter between the two";

  AM_MEDIA_TYPE type;
  // The caller owns what this fills in, the format block and pUnk. The checks that follow are
  // EXPECT, not ASSERT, so a mismatch still reaches the two releases.
  ASSERT_EQ(peer->ConnectionMediaType(&type), S_OK);
  EXPECT_TRUE(IsEqualGUID(type.majortype, test.major));
  EXPECT_TRUE(IsEqualGUID(type.subtype, test.subtype));
  EXPECT_TRUE(IsEqualGUID(type.formattype, test.format));
  EXPECT_EQ(type.cbFormat != 0, test.formatBlock);
  EXPECT_EQ(type.bFixedSizeSamples, test.fixedSize);
  if (type.pbFormat != nullptr) CoTaskMemFree(type.pbFormat);
  if (type.pUnk != nullptr) type.pUnk->Release();

  // A timeout is not checked here; it shows as missing keys in the comparison below.
  host_.PumpUntilKeys(2, kKeysDueMs);
  EXPECT_EQ(host_.Keys(), (std::vector<uint8_t>{0x0C, 0x18}));
  // These references are dropped by hand because the pointers would otherwise live to the end of
  // the body and keep the graph's filters alive through UnInit.
  peerFilter.Reset();
  peer.Reset();
  output.Reset();
  pins.Reset();
  receiver.Reset();
  EXPECT_EQ(library_.UnInit(), S_OK);
}

// VariableSampleSize differs from StreamNone only in expecting bFixedSizeSamples to be FALSE.
INSTANTIATE_TEST_SUITE_P(
    Types, OfferedTypes,
    testing::Values(
        TypeCase{"ReceiverByDefault", "", MEDIATYPE_Stream, kReceiverSamplesSubtype, FORMAT_None, false, TRUE},
        TypeCase{"Receiver", "type receiver", MEDIATYPE_Stream, kReceiverSamplesSubtype, FORMAT_None, false, TRUE},
        TypeCase{"StreamNone", "type stream", MEDIATYPE_Stream, MEDIASUBTYPE_None, FORMAT_None, false, TRUE},
        TypeCase{"VariableSampleSize", "type variable", MEDIATYPE_Stream, MEDIASUBTYPE_None, FORMAT_None, false,
                 FALSE},
        TypeCase{"WaveFormatBlock", "type wave", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, true, TRUE}),
    [](const testing::TestParamInfo<TypeCase>& test) { return std::string(test.param.name); });

}  // namespace
