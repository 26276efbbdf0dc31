#include "keymap_file.h"

#include <windows.h>

#include <algorithm>

#include "ini_index.h"
#include "remote_control_library.h"
#include "wide_text.h"

namespace {

struct FileBytes {
  bool ok = false;
  std::string bytes;
  std::string error;
};

FileBytes ReadBounded(const std::wstring& path) {
  FileBytes file;
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    file.error = "cannot be read: " + SystemErrorText(GetLastError());
    return file;
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(handle, &size) || size.QuadPart > static_cast<LONGLONG>(kMaxKeymapBytes)) {
    CloseHandle(handle);
    file.error = "is larger than " + std::to_string(kMaxKeymapBytes) + " bytes";
    return file;
  }
  file.bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  file.ok = ReadFile(handle, file.bytes.data(), static_cast<DWORD>(file.bytes.size()), &got, nullptr) &&
            got == file.bytes.size();
  if (!file.ok) file.error = "cannot be read: " + SystemErrorText(GetLastError());
  CloseHandle(handle);
  return file;
}

bool SameName(std::string_view a, std::string_view b) {
  return CompareStringOrdinal(WideFromUtf8(a).c_str(), -1, WideFromUtf8(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The section's entries as the profile functions give them; each takes the line of the first
// entry of the index with its key that no earlier one took.
std::vector<IniEntry> ProfileEntries(const std::wstring& path, const IniSection& indexed) {
  std::vector<wchar_t> buffer(kMaxKeymapBytes);
  DWORD length = GetPrivateProfileSectionW(WideFromUtf8(indexed.name).c_str(), buffer.data(),
                                           static_cast<DWORD>(buffer.size()), path.c_str());
  std::vector<bool> taken(indexed.entries.size());
  std::vector<IniEntry> entries;
  for (const wchar_t* item = buffer.data(); item < buffer.data() + length && *item; item += wcslen(item) + 1) {
    std::string text = Utf8FromWide(item);
    size_t equals = text.find('=');
    if (text[0] == ';' || text[0] == '#' || equals == std::string::npos) continue;
    IniEntry entry{indexed.line, text.substr(0, equals), text.substr(equals + 1)};
    for (size_t i = 0; i < indexed.entries.size(); ++i) {
      if (!taken[i] && SameName(indexed.entries[i].key, entry.key)) {
        taken[i] = true;
        entry.line = indexed.entries[i].line;
        break;
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

KeymapLoad LoadKeymapFile(const std::string& path) {
  KeymapLoad load;
  const std::wstring widePath = WideFromUtf8(path);
  FileBytes file = ReadBounded(widePath);
  if (!file.ok) {
    load.problems.push_back(path + ": " + file.error);
    return load;
  }
  IniIndex index = IndexIniText(Utf8FromFileBytes(file.bytes));
  std::vector<IniSection> sections;
  for (const IniSection& indexed : index.sections) {
    bool first = true;
    for (const IniSection& earlier : sections) first = first && !SameName(earlier.name, indexed.name);
    IniSection section = indexed;
    // A repeated header is reported as such; the profile functions give the first one's entries.
    if (first) section.entries = ProfileEntries(widePath, indexed);
    sections.push_back(std::move(section));
  }
  LircConfigBuild lirc = TakeLircSections(&sections);
  KeymapBuild build = BuildKeymap(sections);
  std::vector<KeymapProblem> problems = index.problems;
  problems.insert(problems.end(), build.problems.begin(), build.problems.end());
  problems.insert(problems.end(), lirc.problems.begin(), lirc.problems.end());
  std::stable_sort(problems.begin(), problems.end(),
                   [](const KeymapProblem& a, const KeymapProblem& b) { return a.line < b.line; });
  for (const KeymapProblem& problem : problems) {
    load.problems.push_back(path + ":" + std::to_string(problem.line) + ": " + problem.message);
  }
  load.ok = load.problems.empty();
  load.keymap = std::move(build.keymap);
  load.lirc = std::move(lirc.config);
  return load;
}

bool WriteKeysSection(const std::string& path,
                      const std::vector<std::pair<std::string, std::string>>& entries,
                      std::string* error) {
  std::wstring section;
  for (const auto& [key, action] : entries) section += WideFromUtf8(key + "=" + action) + L'\0';
  section += L'\0';
  const std::wstring widePath = WideFromUtf8(path);
  if (!WritePrivateProfileSectionW(WideFromUtf8(kDefaultSection).c_str(), section.c_str(),
                                   widePath.c_str())) {
    *error = "cannot write " + path + ": " + SystemErrorText(GetLastError());
    return false;
  }
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, widePath.c_str());
  return true;
}
