// SPDX-License-Identifier: MIT
#include "paths.h"

#include <windows.h>

#include "remote_control_library.h"

// Builds full wide paths of any length and converts them for the file functions and for messages.
// FullPath and ProgramPath retry with a larger buffer until the system's answer fits, and
// ProgramFolder cuts ProgramPath's answer. These three return an empty string on failure and write
// the reason through error, which must not be null; success leaves it untouched.
std::wstring FullPath(const std::wstring& path, std::string* error) {
  if (path.empty()) {
    *error = "an empty path";
    return {};
  }
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) {
      *error = PathText(path) + ": cannot make a full path of it: " + SystemErrorText(GetLastError());
      return {};
    }
    // On success the length leaves out the terminator, but for a short buffer it is the needed
    // size including it. A 260-character path first gives 261, then 260 in a buffer of 261.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the size it needs, with its terminator
  }
}

std::wstring ProgramPath(std::string* error) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // Success need not reset the last error, so a stale ERROR_INSUFFICIENT_BUFFER would make a
    // complete path look cut short.
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      *error = "cannot find the program's own folder: " + SystemErrorText(GetLastError());
      return {};
    }
    // A path cut short fills the buffer (and says so on newer systems).
    if (length < path.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      path.resize(length);
      break;
    }
    // Doubling from 260 reaches 33280, the first size past this limit, so the loop ends.
    if (path.size() >= 32768) {
      *error = "cannot find the program's own folder: its path is longer than 32767 characters";
      return {};
    }
    path.resize(path.size() * 2);
  }
  return path;
}

std::wstring ProgramFolder(std::string* error) {
  std::wstring path = ProgramPath(error);
  if (path.empty()) return {};
  size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) {
    *error = "cannot find the program's own folder: the system gave \"" + PathText(path) + "\"";
    return {};
  }
  path.resize(slash + 1);
  return path;
}

namespace {

// CreateDirectoryW takes 12 characters fewer than the other file functions (room for a short
// name inside the folder), so from this length on every path takes the prefix.
constexpr size_t kPrefixFrom = MAX_PATH - 12;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring FileApiPath(const std::wstring& fullPath) {
  if (fullPath.size() < kPrefixFrom) return fullPath;
  // Already in the form the file functions take as it is: "\\?\", and devices, "\\.\".
  if (fullPath.rfind(L"\\\\?\\", 0) == 0 || fullPath.rfind(L"\\\\.\\", 0) == 0) return fullPath;
  // The prefix turns off the system's own reading of the path, "/" included, so the path gets
  // its separators here.
  std::wstring path = fullPath;
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
  const bool drive = path.size() > 2 && path[1] == L':' && IsSeparator(fullPath[2]);
  const bool share = IsSeparator(fullPath[0]) && IsSeparator(fullPath[1]);
  if (share) return L"\\\\?\\UNC\\" + path.substr(2);
  if (drive) return L"\\\\?\\" + path;
  return fullPath;  // not full: no prefix can make it so
}

std::string PathText(const std::wstring& path) {
  if (path.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), text.data(), length, nullptr,
                      nullptr);
  return text;
}
