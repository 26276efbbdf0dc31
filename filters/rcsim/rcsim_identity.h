// SPDX-License-Identifier: MIT
// What identifies the receiver simulator to its hosts and tests: its class, its name in the
// receiver's device category, the environment variable naming its script, and the result with
// which a bad script fails the graph's start.
#ifndef QUORLIN_FILTERS_RCSIM_IDENTITY_H
#define QUORLIN_FILTERS_RCSIM_IDENTITY_H

#include <windows.h>

// {9C19BF83-3F51-47B5-A500-88EBBBE238A7}
inline constexpr GUID kRcSimFilterClsid = {
    0x9C19BF83, 0x3F51, 0x47B5, {0xA5, 0x00, 0x88, 0xEB, 0xBB, 0xE2, 0x38, 0xA7}};
inline constexpr wchar_t kRcSimFilterName[] = L"Quorlin Receiver Simulator";
inline constexpr char kRcSimScriptVariable[] = "QUORLIN_RCSIM_SCRIPT";
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA), spelled out: the SDK's HRESULT_FROM_WIN32 is not constexpr.
inline constexpr HRESULT kRcSimScriptError = static_cast<HRESULT>(0x8007000DL);

#endif
