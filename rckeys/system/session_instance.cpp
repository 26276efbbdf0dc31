// SPDX-License-Identifier: MIT
#include "session_instance.h"

#include <sddl.h>

#include "paths.h"
#include "remote_control_library.h"
#include "wide_text.h"

namespace {

// Both architectures' rckeys read it: window handles are kept as their 32 significant bits.
struct InstanceRecord {
  // Both fields are LONG so that InterlockedExchange can write each whole while another process
  // reads.
  volatile LONG processId;
  // Zero until Publish, because a new mapping backed by the paging file starts zeroed.
  volatile LONG window;
};

std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  win32::unique_handle owned(token);
  DWORD size = 0;
  // Called without a buffer only to learn the size; it is expected to fail.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::string buffer(size, '\0');
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// "Local\" keeps the name within one logon session, and the SID keeps users apart. Claim and
// search must both build the name here, or they would miss each other.
std::wstring RecordName() { return L"Local\\QuorlinRcKeys.Instance." + UserSid(); }

}  // namespace

// Whoever creates the named mapping first holds the claim. That leaves three outcomes: a mapped
// view when this process has it, no view and no error when another does, and error_ set when a
// call failed.
InstanceClaim::InstanceClaim() {
  const std::wstring name = RecordName();
  mapping_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    sizeof(InstanceRecord), name.c_str()));
  if (!mapping_) {
    error_ = "cannot make " + Utf8FromWide(name) + ": " + SystemErrorText(GetLastError());
    return;
  }
  // Creation succeeds on an existing name too, and only the last error tells the two apart, so no
  // other call may come between. The handle is let go at once, since holding it would keep the
  // name alive after the first instance ends.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    mapping_.reset();
    return;
  }
  view_ = MapViewOfFile(mapping_.get(), FILE_MAP_WRITE, 0, 0, sizeof(InstanceRecord));
  if (view_ == nullptr) {
    error_ = "cannot map " + Utf8FromWide(name) + ": " + SystemErrorText(GetLastError());
    mapping_.reset();
    return;
  }
  InterlockedExchange(&static_cast<InstanceRecord*>(view_)->processId,
                      static_cast<LONG>(GetCurrentProcessId()));
}

InstanceClaim::~InstanceClaim() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
}

// Does nothing without the claim, so the other instance's record is never overwritten.
void InstanceClaim::Publish(HWND window) {
  if (view_ == nullptr) return;
  InterlockedExchange(&static_cast<InstanceRecord*>(view_)->window, HandleToLong(window));
}

// An instance found between its claim and its Publish has a null window, so callers must allow for
// that.
std::optional<RunningInstance> FindRunningInstance() {
  win32::unique_handle mapping(OpenFileMappingW(FILE_MAP_READ, FALSE, RecordName().c_str()));
  if (!mapping) return std::nullopt;
  const auto* record = static_cast<const InstanceRecord*>(
      MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, sizeof(InstanceRecord)));
  if (record == nullptr) return std::nullopt;
  RunningInstance instance;
  instance.processId = static_cast<DWORD>(record->processId);
  instance.window = static_cast<HWND>(LongToHandle(record->window));
  // The values are copied out before this, as record is invalid afterwards.
  UnmapViewOfFile(record);
  return instance;
}

bool IsThisProgramFile(const std::wstring& path) {
  std::string error;
  const std::wstring self = ProgramPath(&error);
  return !self.empty() && !path.empty() &&
         CompareStringOrdinal(path.c_str(), static_cast<int>(path.size()), self.c_str(),
                              static_cast<int>(self.size()), TRUE) == CSTR_EQUAL;
}

std::wstring ProcessProgramFile(HANDLE process) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
      path.resize(size);
      return path;
    }
    // Paths reach 32767 characters.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}
