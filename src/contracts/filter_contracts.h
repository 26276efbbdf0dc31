// SPDX-License-Identifier: MIT
// What the library requires of the two filters outside it: the receiver device filter of the
// card's driver and the sample dump filter. The project's own stand-ins are built to the same
// identifiers, so this header is shared with them.
#ifndef QUORLIN_CONTRACTS_FILTER_CONTRACTS_H
#define QUORLIN_CONTRACTS_FILTER_CONTRACTS_H

#include <windows.h>
#include <unknwn.h>

// Device category in which the system device enumerator lists the receiver.
// {96D17EC1-161C-4760-B5A2-3A2EB22D61A5}
inline constexpr GUID kReceiverDeviceCategory = {
    0x96D17EC1, 0x161C, 0x4760, {0xB5, 0xA2, 0x3A, 0x2E, 0xB2, 0x2D, 0x61, 0xA5}};

// The receiver's register property set, property id 0. {A58FEE80-48F7-4CF1-A05F-869D1FAF763D}
inline constexpr GUID kRegisterPropertySet = {
    0xA58FEE80, 0x48F7, 0x4CF1, {0xA0, 0x5F, 0x86, 0x9D, 0x1F, 0xAF, 0x76, 0x3D}};

// Class of the sample dump filter. {7416B7A4-CC48-4784-AA45-76F93BE740CE}
inline constexpr GUID kDumpFilterClsid = {
    0x7416B7A4, 0xCC48, 0x4784, {0xAA, 0x45, 0x76, 0xF9, 0x3B, 0xE7, 0x40, 0xCE}};

// The dump filter's notification interface. SetNotifyWindow returns the window message number
// under which the filter will report each sample buffer to that window (wParam the bytes' address,
// lParam their count), or a negative HRESULT. No other method is called by the library.
struct DECLSPEC_UUID("4436C7E5-9700-44FA-ABCD-C0486501D2D9") DECLSPEC_NOVTABLE IDumpNotify
    : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetNotifyWindow(HWND window) = 0;
};
#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IDumpNotify, 0x4436C7E5, 0x9700, 0x44FA, 0xAB, 0xCD, 0xC0, 0x48, 0x65, 0x01, 0xD2, 0xD9)
#endif

#endif
