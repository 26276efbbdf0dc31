// SPDX-License-Identifier: MIT
#include "restart_note.h"

#include <windows.h>

#include <string>

#include "paths.h"
#include "session_instance.h"

// Keeps the running program's own path in a registry value of the current user, and later consumes
// it if it still names the program that asks. Writing creates the two nested keys from the outside
// in; taking checks the path first, then deletes the value and whichever of the keys that leaves
// empty, from the inside out.
const wchar_t kRestartNoteKeyPath[] = L"Software\\Quorlin\\rckeys";
const wchar_t kRestartNoteValueName[] = L"StartAfterUpgrade";

namespace {

constexpr wchar_t kVendorKeyPath[] = L"Software\\Quorlin";

// Deletes the key only when it holds neither values nor subkeys: other programs may keep theirs.
void DeleteKeyIfEmpty(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  // Starting at one means that only a query that reports zero for both counts can lead to the
  // deletion.
  DWORD subkeys = 1;
  DWORD values = 1;
  LSTATUS status =
      RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr);
  RegCloseKey(key);
  if (status == ERROR_SUCCESS && subkeys == 0 && values == 0) RegDeleteKeyW(HKEY_CURRENT_USER, path);
}

}  // namespace

bool NoteRestartOfThisCopy() {
  std::string error;
  const std::wstring self = ProgramPath(&error);
  if (self.empty()) return false;
  HKEY vendor = nullptr;
  // The outer key is created by itself and non-volatile, because Windows refuses to create a
  // non-volatile subkey under a volatile key.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kVendorKeyPath, 0, nullptr, 0, KEY_CREATE_SUB_KEY, nullptr, &vendor,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(vendor, L"rckeys", 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr,
                                   &key, nullptr);
  RegCloseKey(vendor);
  if (status != ERROR_SUCCESS) return false;
  // The size is in bytes and includes the terminator: a path of 20 characters is stored as 42
  // bytes.
  status = RegSetValueExW(key, kRestartNoteValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(self.c_str()),
                          static_cast<DWORD>((self.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool TakeRestartNoteOfThisCopy() {
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kRestartNoteKeyPath, kRestartNoteValueName, RRF_RT_REG_SZ, nullptr,
                   nullptr, &size) != ERROR_SUCCESS) {
    return false;
  }
  // The first call gave the size in bytes. For 42 bytes this makes 22 characters, one more than
  // needed, and the second call is told 44.
  std::wstring noted(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(noted.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, kRestartNoteKeyPath, kRestartNoteValueName, RRF_RT_REG_SZ, nullptr,
                   noted.data(), &size) != ERROR_SUCCESS) {
    return false;
  }
  // Cuts off the terminator and the spare character, which would otherwise count as part of the
  // path.
  noted.resize(wcslen(noted.c_str()));
  if (!IsThisProgramFile(noted)) return false;
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kRestartNoteKeyPath, kRestartNoteValueName);
  // The inner key goes first, since the outer one is not empty while it exists.
  DeleteKeyIfEmpty(kRestartNoteKeyPath);
  DeleteKeyIfEmpty(kVendorKeyPath);
  return true;
}
