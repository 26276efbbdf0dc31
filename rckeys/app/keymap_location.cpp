#include "keymap_location.h"

#include <windows.h>

#include <shlobj.h>

#include "remote_control_library.h"
#include "wide_text.h"

namespace {

constexpr wchar_t kKeymapName[] = L"rckeys.ini";

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length < MAX_PATH ? length : 0);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

}  // namespace

std::string UserKeymapPath(std::string* error) {
  wchar_t* roaming = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming))) {
    CoTaskMemFree(roaming);
    *error = "cannot find the user's application data folder";
    return {};
  }
  std::wstring folder = std::wstring(roaming) + L"\\Quorlin";
  CoTaskMemFree(roaming);
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *error = "cannot make " + Utf8FromWide(folder) + ": " + SystemErrorText(GetLastError());
    return {};
  }
  std::wstring path = folder + L"\\" + kKeymapName;
  // The first time, the default keymap; never over the user's own.
  CopyFileW((ProgramFolder() + kKeymapName).c_str(), path.c_str(), TRUE);
  return Utf8FromWide(path);
}
