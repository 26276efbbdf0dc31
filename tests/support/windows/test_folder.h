// SPDX-License-Identifier: MIT
// A folder of one test's own under the Temp folder, new in every run (its name holds the process
// and the moment it was made, so a folder left by an earlier run is never taken for it), removed
// with what it holds when the test ends. Paths are wide and full.
//
// Thread affinity: any thread; one object per test.
#ifndef QUORLIN_TESTS_SUPPORT_WINDOWS_TEST_FOLDER_H
#define QUORLIN_TESTS_SUPPORT_WINDOWS_TEST_FOLDER_H

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

class TestFolder {
 public:
  TestFolder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) return;
    static LONG serial = 0;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    wchar_t name[80];
    std::swprintf(name, 80, L"quorlin-%lx-%08lx%08lx-%lx", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(now.dwHighDateTime), static_cast<unsigned long>(now.dwLowDateTime),
                  static_cast<unsigned long>(InterlockedIncrement(&serial)));
    const std::wstring path = std::wstring(temp) + name + L"\\";
    if (CreateDirectoryW(path.c_str(), nullptr)) path_ = path;
  }
  ~TestFolder() {
    if (path_.empty()) return;
    for (const std::wstring& name : Names()) DeleteFileW((path_ + name).c_str());
    RemoveDirectoryW(path_.c_str());
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // Empty when the folder could not be made.
  const std::wstring& Path() const { return path_; }

  // The files it holds, by name.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path_ + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  std::string Read(const std::wstring& name) const {
    HANDLE file = CreateFileW((path_ + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
  }

  bool Write(const std::wstring& name, const std::string& bytes) const {
    HANDLE file = CreateFileW((path_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return wrote && written == bytes.size();
  }

 private:
  std::wstring path_;
};

#endif
