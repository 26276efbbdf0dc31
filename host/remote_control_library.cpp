// SPDX-License-Identifier: MIT
#include "remote_control_library.h"

#include <cstdio>
#include <span>

#include "paths.h"

namespace {

template <typename Function>
Function FindExport(HMODULE module, const char* name) {
  // GetProcAddress returns a generic function pointer; the export's type is the header's.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

RemoteControlLibrary::~RemoteControlLibrary() {
  if (started_) UnInit();
  if (module_ != nullptr) FreeLibrary(module_);
}

bool RemoteControlLibrary::Load(const std::wstring& given, std::string* error) {
  // A full path loads exactly that file, and its own folder is searched for what it imports.
  const std::wstring full = FullPath(given, error);
  if (full.empty()) return false;
  const std::string path = PathText(full);
  module_ = LoadLibraryExW(FileApiPath(full).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module_ == nullptr) {
    DWORD code = GetLastError();
    char text[64];
    std::snprintf(text, sizeof(text), ": error %lu", static_cast<unsigned long>(code));
    *error = "cannot load " + path + text;
    if (std::string reason = SystemErrorText(code, full); !reason.empty()) *error += " (" + reason + ")";
    return false;
  }
  init_ = FindExport<PFN_InitRemoteControl>(module_, "InitRemoteControl");
  uninit_ = FindExport<PFN_UnInitRemoteControl>(module_, "UnInitRemoteControl");
  if (init_ == nullptr || uninit_ == nullptr) {
    *error = path + " does not export " +
             (init_ == nullptr ? "InitRemoteControl" : "UnInitRemoteControl");
    return false;
  }
  return true;
}

HRESULT RemoteControlLibrary::Init(HWND hostWindow) {
  // Set before the call: a failed start leaves parts behind that UnInit cleans up.
  started_ = true;
  return init_(hostWindow, 0);
}

HRESULT RemoteControlLibrary::UnInit() {
  if (!started_) return S_OK;
  started_ = false;
  return uninit_();
}

std::wstring DefaultRemoteControlLibraryPath(std::string* error) {
  std::wstring folder = ProgramFolder(error);
  return folder.empty() ? std::wstring() : folder + L"QuorlinPCIRC.dll";
}

std::string SystemErrorText(DWORD error, const std::wstring& insert) {
  // Each of the message's inserts (%1 to %99) is the one text; without one, the markers stay
  // out of the message.
  const DWORD_PTR inserts[99] = {};
  DWORD_PTR* each = const_cast<DWORD_PTR*>(inserts);
  for (DWORD_PTR& argument : std::span<DWORD_PTR>(each, 99)) argument = reinterpret_cast<DWORD_PTR>(insert.c_str());
  wchar_t* buffer = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                (insert.empty() ? FORMAT_MESSAGE_IGNORE_INSERTS : FORMAT_MESSAGE_ARGUMENT_ARRAY);
  DWORD length = FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                                insert.empty() ? nullptr : reinterpret_cast<va_list*>(each));
  std::wstring text(buffer != nullptr ? buffer : L"", length);
  LocalFree(buffer);
  if (insert.empty()) {
    for (size_t mark = text.find(L'%'); mark != std::wstring::npos; mark = text.find(L'%', mark)) {
      size_t end = mark + 1;
      while (end < text.size() && end < mark + 3 && text[end] >= L'0' && text[end] <= L'9') ++end;
      if (end == mark + 1) {
        ++mark;
        continue;
      }
      text.replace(mark, end - mark, L"it");
    }
  }
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  return PathText(text);
}
