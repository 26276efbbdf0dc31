// SPDX-License-Identifier: MIT
#include "receiver_presence.h"

#include <dshow.h>
#include <wrl/client.h>

#include "filter_contracts.h"
#include "registry_view.h"
#include "start_failure.h"
#include "wide_text.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr bool kIs64Bit = sizeof(void*) == 8;
// The registry view of the other architecture's programs. On 32-bit Windows it is this one.
constexpr REGSAM kOtherView = kIs64Bit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

bool KeyExists(const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool HasSubkey(const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  DWORD subkeys = 0;
  const bool any = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr) == ERROR_SUCCESS && subkeys != 0;
  RegCloseKey(key);
  return any;
}

// As the library looks for it: the first device of the receiver's category.
bool ReceiverListed() {
  ComPtr<ICreateDevEnum> devices;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices)))) {
    return false;
  }
  ComPtr<IEnumMoniker> monikers;
  if (devices->CreateClassEnumerator(kReceiverDeviceCategory, &monikers, 0) != S_OK) return false;
  ComPtr<IMoniker> first;
  return monikers->Next(1, &first, nullptr) == S_OK;
}

// A filter registered in the category: its instance key, in the given view.
bool ReceiverRegistered(REGSAM view) {
  return HasSubkey(L"CLSID\\" + GuidText(kReceiverDeviceCategory) + L"\\Instance", view);
}

bool DumpFilterRegistered(REGSAM view) {
  return KeyExists(L"CLSID\\" + GuidText(kDumpFilterClsid) + L"\\InprocServer32", view);
}

const wchar_t* ThisBitness() { return kIs64Bit ? L"64-bit" : L"32-bit"; }
const wchar_t* OtherBitness() { return kIs64Bit ? L"32-bit" : L"64-bit"; }
const wchar_t* OtherRckeys() { return kIs64Bit ? L"the 32-bit rckeys" : L"rckeys (64-bit)"; }

}  // namespace

MissingPiece FindMissingPiece() {
  if (!ReceiverListed()) {
    return !ReceiverRegistered(0) && ReceiverRegistered(kOtherView) ? MissingPiece::kReceiverOfOtherArchitecture
                                                                    : MissingPiece::kReceiver;
  }
  if (!DumpFilterRegistered(0)) {
    return DumpFilterRegistered(kOtherView) ? MissingPiece::kDumpFilterOfOtherArchitecture : MissingPiece::kDumpFilter;
  }
  return MissingPiece::kNone;
}

MissingPieceText DescribeMissingPiece(MissingPiece piece, HRESULT failure) {
  // Balloons break lines where the text has them.
  const std::wstring later = L"\nrckeys starts the remote control by itself as soon as it is.";
  switch (piece) {
    case MissingPiece::kReceiver:
      return {L"no receiver", L"rckeys: no remote-control receiver",
              L"No TV card receiver was found.\nInstall the TV card's driver, or check that the card is in place.\n"
              L"rckeys starts the remote control by itself as soon as the receiver appears."};
    case MissingPiece::kReceiverOfOtherArchitecture:
      return {L"no receiver for " + std::wstring(ThisBitness()) + L" programs",
              L"rckeys: the receiver is for " + std::wstring(OtherBitness()) + L" programs",
              L"The TV card's driver offers its receiver to " + std::wstring(OtherBitness()) +
                  L" programs only, and this rckeys is " + ThisBitness() + L".\nStart " + OtherRckeys() +
                  L" instead, or install the card's " + ThisBitness() + L" driver." + later};
    case MissingPiece::kDumpFilter:
      return {L"no sample dump filter", L"rckeys: the sample dump filter is not registered",
              L"The receiver is there, but the sample dump filter (QuorlinDump.dll) is not registered.\nRepair "
              L"rckeys in Programs and Features, or run regsvr32 QuorlinDump.dll from its folder." + later};
    case MissingPiece::kDumpFilterOfOtherArchitecture:
      return {L"no " + std::wstring(ThisBitness()) + L" sample dump filter",
              L"rckeys: the sample dump filter is for " + std::wstring(OtherBitness()) + L" programs",
              L"The sample dump filter (QuorlinDump.dll) is registered for " + std::wstring(OtherBitness()) +
                  L" programs only, and this rckeys is " + ThisBitness() + L".\nStart " + OtherRckeys() +
                  L" instead, or repair this rckeys in Programs and Features." + later};
    case MissingPiece::kNone:
      break;
  }
  return {L"remote control off", L"rckeys: the remote control did not start",
          WideFromUtf8(DescribeStartFailure(failure)) + L".\nrckeys tries again when a device is added, and "
                                                         L"every minute."};
}
