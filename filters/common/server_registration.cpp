// SPDX-License-Identifier: MIT
#include "server_registration.h"

#include <wrl/client.h>

#include <string>

#include "module_lock.h"
#include "unique_apartment.h"

using Microsoft::WRL::ComPtr;

namespace {

// Writes and removes the registry entries that let COM and DirectShow find this DLL's classes.
// RegisterInprocServer builds the class key path and the DLL's own path and writes three values
// through WriteKey; UnregisterInprocServer deletes the whole class key. The category functions go
// through the filter mapper instead, inside a COM apartment that lasts for the call.
constexpr wchar_t kThreadingModel[] = L"Both";
// StringFromGUID2 writes 32 hex digits, 4 hyphens and 2 braces, 38 characters in all, plus the
// terminating null.
constexpr int kGuidTextLength = 39;

std::wstring ClassKeyPath(REFCLSID clsid) {
  wchar_t text[kGuidTextLength];
  StringFromGUID2(clsid, text, kGuidTextLength);
  return std::wstring(L"CLSID\\") + text;
}

HRESULT SetStringValue(HKEY key, const wchar_t* name, const std::wstring& value) {
  // REG_SZ sizes are in bytes and include the terminating null: "Both" takes (4 + 1) * 2 = 10.
  const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return HRESULT_FROM_WIN32(
      RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes));
}

// Creates the key if it is missing, else opens it; a null valueName sets the key's default value.
HRESULT WriteKey(const std::wstring& path, const wchar_t* valueName, const std::wstring& value) {
  HKEY key = nullptr;
  const LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  const HRESULT hr = SetStringValue(key, valueName, value);
  RegCloseKey(key);
  return hr;
}

HRESULT ThisModulePath(std::wstring* path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(ThisModule(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
    // A full buffer means the path was cut short. With MAX_PATH at 260, a path of 300 characters
    // returns 260, the buffer doubles to 520, and the next call returns 300.
    if (length < buffer.size()) {
      buffer.resize(length);
      *path = std::move(buffer);
      return S_OK;
    }
    buffer.resize(buffer.size() * 2);
  }
}

HRESULT CreateFilterMapper(ComPtr<IFilterMapper2>* mapper) {
  return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(mapper->GetAddressOf()));
}

}  // namespace

HRESULT RegisterInprocServer(REFCLSID clsid, const wchar_t* name) {
  std::wstring modulePath;
  // Found before anything is written, so a failure here leaves the registry as it was.
  HRESULT hr = ThisModulePath(&modulePath);
  if (FAILED(hr)) return hr;
  const std::wstring classKey = ClassKeyPath(clsid);
  hr = WriteKey(classKey, nullptr, name);
  if (FAILED(hr)) return hr;
  const std::wstring serverKey = classKey + L"\\InprocServer32";
  hr = WriteKey(serverKey, nullptr, modulePath);
  if (FAILED(hr)) return hr;
  return WriteKey(serverKey, L"ThreadingModel", kThreadingModel);
}

HRESULT UnregisterInprocServer(REFCLSID clsid) {
  const LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKeyPath(clsid).c_str());
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  return HRESULT_FROM_WIN32(status);
}

HRESULT RegisterFilterInCategory(REFCLSID clsid, const wchar_t* name, REFCLSID category, const REGFILTER2& filter) {
  // COM for the duration of the call; regsvr32 does not promise it.
  const win32::unique_apartment com(COINIT_APARTMENTTHREADED);
  // Declared after the apartment, so the mapper is released before COM is closed again.
  ComPtr<IFilterMapper2> mapper;
  const HRESULT hr = CreateFilterMapper(&mapper);
  if (FAILED(hr)) return hr;
  return mapper->RegisterFilter(clsid, name, nullptr, &category, nullptr, &filter);
}

HRESULT UnregisterFilterFromCategory(REFCLSID clsid, REFCLSID category) {
  // COM for the duration of the call; regsvr32 does not promise it.
  const win32::unique_apartment com(COINIT_APARTMENTTHREADED);
  ComPtr<IFilterMapper2> mapper;
  HRESULT hr = CreateFilterMapper(&mapper);
  if (FAILED(hr)) return hr;
  hr = mapper->UnregisterFilter(&category, nullptr, clsid);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
  return hr;
}
