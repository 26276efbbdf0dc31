// SPDX-License-Identifier: MIT
#include "keymap_file.h"

#include <windows.h>

#include <algorithm>

#include "ini_index.h"
#include "keymap_text.h"
#include "paths.h"
#include "remote_control_library.h"
#include "unique_any.h"
#include "wide_text.h"

namespace {

// The outcome of one read; bytes may be used only when ok is set. error is worded to follow the
// file's name in a message.
struct FileBytes {
  bool ok = false;
  bool missing = false;
  std::string bytes;
  std::string error;
};

// Takes the size first, so that a file over the bound is refused before memory is set aside for
// it; one of exactly 65536 bytes is still read. The wide sharing flags let other programs keep the
// file open, write it or rename it meanwhile.
FileBytes ReadBounded(const std::wstring& path) {
  FileBytes file;
  win32::unique_hfile handle(CreateFileW(FileApiPath(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) {
    DWORD code = GetLastError();
    // Set apart from the other failures because a file that is not there may be made, while one
    // that cannot be read must be left alone. A missing folder gives another code and so counts as
    // a failure.
    file.missing = code == ERROR_FILE_NOT_FOUND;
    file.error = "cannot be read: " + SystemErrorText(code);
    return file;
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(handle.get(), &size) || size.QuadPart > static_cast<LONGLONG>(kMaxKeymapBytes)) {
    file.error = "is larger than " + std::to_string(kMaxKeymapBytes) + " bytes";
    return file;
  }
  file.bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  // A read that ends short, as when the file shrank after its size was taken, is not ok, so half a
  // keymap is never parsed. An empty file passes, with 0 of 0 bytes.
  file.ok = ReadFile(handle.get(), file.bytes.data(), static_cast<DWORD>(file.bytes.size()), &got, nullptr) &&
            got == file.bytes.size();
  if (!file.ok) file.error = "cannot be read: " + SystemErrorText(GetLastError());
  return file;
}

}  // namespace

// A failed read or decoding ends the load with one problem for the whole file. From there on each
// stage runs even if an earlier one found problems, so that one load reports them all.
KeymapLoad LoadKeymapFile(const std::string& path) {
  KeymapLoad load;
  FileBytes file = ReadBounded(WideFromUtf8(path));
  if (!file.ok) {
    load.problems.push_back(path + ": " + file.error);
    return load;
  }
  KeymapText text = DecodeKeymapText(file.bytes);
  if (!text.ok) {
    load.problems.push_back(path + ": " + text.error);
    return load;
  }
  IniIndex index = IndexIniText(text.text);
  // This gets the sections by pointer and runs first: BuildKeymap, the check for bindings and
  // load.sections all see them as it leaves them.
  LircConfigBuild lirc = TakeLircSections(&index.sections);
  KeymapBuild build = BuildKeymap(index.sections);
  std::vector<KeymapProblem> problems = index.problems;
  problems.insert(problems.end(), build.problems.begin(), build.problems.end());
  problems.insert(problems.end(), lirc.problems.begin(), lirc.problems.end());
  std::stable_sort(problems.begin(), problems.end(),
                   [](const KeymapProblem& a, const KeymapProblem& b) { return a.line < b.line; });
  for (const KeymapProblem& problem : problems) {
    load.problems.push_back(path + ":" + std::to_string(problem.line) + ": " + problem.message);
  }
  bool bindings = false;
  for (const IniSection& section : index.sections) bindings = bindings || !section.entries.empty();
  // Section headers without entries bind nothing. This is reported only when nothing else is
  // wrong, and it must come before ok is set, since it makes the load fail.
  if (load.problems.empty() && !bindings) {
    load.problems.push_back(path + ": binds no button (an empty keymap); rckeys --learn FILE writes one");
  }
  load.ok = load.problems.empty();
  load.keymap = std::move(build.keymap);
  load.sections = std::move(index.sections);
  load.lirc = std::move(lirc.config);
  return load;
}

// Checks only reading and decoding, not the bindings, so a file whose lines have problems can
// still be learned into. For a missing file it returns true and leaves *error alone.
bool CanLearnInto(const std::string& path, std::string* error) {
  FileBytes file = ReadBounded(WideFromUtf8(path));
  if (!file.ok) {
    if (!file.missing) *error = path + ": " + file.error;
    return file.missing;
  }
  KeymapText text = DecodeKeymapText(file.bytes);
  if (!text.ok) *error = "cannot merge into " + path + ": it " + text.error;
  return text.ok;
}

// Reads the file anew and repeats the tests of CanLearnInto, since the file may have changed since
// that was asked.
bool WriteLearnedBindings(const std::string& path, const std::vector<LearnedBinding>& learned, std::string* error,
                          const WriteStep* failAt) {
  const std::wstring widePath = WideFromUtf8(path);
  FileBytes file = ReadBounded(widePath);
  // For a missing file this stays as constructed, and its defaults give the empty text, line end
  // and encoding of the new file.
  KeymapText text;
  if (file.ok) {
    text = DecodeKeymapText(file.bytes);
    if (!text.ok) {
      *error = "cannot merge into " + path + ": it " + text.error;
      return false;
    }
  } else if (!file.missing) {
    *error = path + ": " + file.error;
    return false;
  }
  std::string merged = MergeLearned(text.text, learned, text.lineEnd);
  return ReplaceFileAtomically(widePath, EncodeKeymapText(merged, text.encoding), error, failAt);
}
