// SPDX-License-Identifier: MIT
#include "keymap_location.h"

#include <windows.h>

#include <shlobj.h>

#include "paths.h"
#include "remote_control_library.h"
#include "wide_text.h"

namespace {

constexpr wchar_t kKeymapName[] = L"rckeys.ini";

}  // namespace

std::string UserKeymapPath(std::string* error) {
  // Found first: without it, no keymap of the current folder's may take its place.
  const std::wstring programFolder = ProgramFolder(error);
  if (programFolder.empty()) return {};
  wchar_t* roaming = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming))) {
    CoTaskMemFree(roaming);
    *error = "cannot find the user's application data folder";
    return {};
  }
  std::wstring folder = std::wstring(roaming) + L"\\Quorlin";
  CoTaskMemFree(roaming);
  if (!CreateDirectoryW(FileApiPath(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *error = "cannot make " + Utf8FromWide(folder) + ": " + SystemErrorText(GetLastError());
    return {};
  }
  std::wstring path = folder + L"\\" + kKeymapName;
  // The first time, the default keymap; never over the user's own.
  CopyFileW(FileApiPath(programFolder + kKeymapName).c_str(), FileApiPath(path).c_str(), TRUE);
  return Utf8FromWide(path);
}
