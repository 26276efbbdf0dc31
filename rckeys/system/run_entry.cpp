// SPDX-License-Identifier: MIT
#include "run_entry.h"

#include <windows.h>

#include "paths.h"
#include "session_instance.h"
#include "wide_text.h"

// Builds, checks, writes and removes the command line stored under one value of the user's Run
// key. The check takes the program's path back out of the stored command and compares it with the
// running file, ignoring the arguments; the conditional removal relies on that check, while
// writing and plain removal act on the value whatever it names.
const wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValueName[] = L"QuorlinRcKeys";

std::wstring RunEntryCommand(const std::string& arguments, std::string* error) {
  const std::wstring path = ProgramPath(error);
  if (path.empty()) return {};
  std::wstring command = L"\"" + path + L"\"";
  if (!arguments.empty()) command += L" " + WideFromUtf8(arguments);
  return command;
}

bool RunEntryStartsThisCopy() {
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath, kRunValueName, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  // Size is in bytes, so it is divided into characters, with one to spare; the resize below trims
  // to the terminator.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath, kRunValueName, RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  value.resize(wcslen(value.c_str()));
  // The program is the command's first word, quoted or not.
  std::wstring program;
  if (!value.empty() && value[0] == L'"') {
    // For "C:\a.exe" -x the closing quote is at index 9, so 8 characters are taken from index 1.
    // Without a closing quote the rest of the value is taken.
    program = value.substr(1, value.find(L'"', 1) - 1);
  } else {
    // With no space or tab, the whole value is the program.
    program = value.substr(0, value.find_first_of(L" \t"));
  }
  return IsThisProgramFile(program);
}

bool WriteRunEntry(const std::wstring& command) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LSTATUS status = RegSetValueExW(key, kRunValueName, 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(command.c_str()),
                                  static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool RemoveRunEntryOfThisCopy() {
  // An entry that is absent, unreadable or names another copy is left alone and counts as success.
  return !RunEntryStartsThisCopy() || RemoveRunEntry();
}

bool RemoveRunEntry() {
  LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKeyPath, kRunValueName);
  // A value or key that is already missing is the wanted result, so it is no failure.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}
