// SPDX-License-Identifier: MIT
#include "check_report.h"

#include <windows.h>

#include <cstdio>

#include "filter_contracts.h"
#include "paths.h"
#include "registry_view.h"

namespace {

// Writes the receiver check's outcome as one text: the links, the file versions, the Windows
// version, the registry keys and the last buffers. BuildCheckReport appends the sections in UTF-8
// with plain line feeds, asking FileVersion and WindowsVersion for details; a detail that cannot
// be found becomes a note or is left out, and the report goes on. Only the finished text passes
// through HideProfileFolder, so the replacement covers every section, and the line ends are
// converted last.
std::wstring Wide(const std::string& text) {
  // The first call measures and the second fills. With an explicit length no terminator is
  // counted, and empty text gives length 0 and an empty string.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// "1.12.22.2006" from the file's version resource, or why there is none.
std::string FileVersion(const std::wstring& file) {
  if (file.empty()) return "(not found)";
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(FileApiPath(file).c_str(), &ignored);
  // A size of 0 means either no file or a file without the resource, so the file's existence
  // decides which to report.
  if (size == 0) return FileExists(file) ? "(no version resource)" : "(missing)";
  std::vector<BYTE> data(size);
  // Will point into data, so it is valid only as long as data is.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(FileApiPath(file).c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr) {
    return "(no version resource)";
  }
  char text[48];
  // Each 32-bit half holds two numbers: 0x0001000C and 0x001607D6 give "1.12.22.2006".
  std::snprintf(text, sizeof(text), "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)),
                static_cast<unsigned long>(LOWORD(fixed->dwFileVersionLS)));
  return text;
}

std::string WindowsVersion() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  using WineVersionFunction = const char*(CDECL*)();
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  std::string text = "unknown";
  // Looked up at run time; unlike GetVersionEx, it reports the real version whatever the program's
  // manifest declares.
  if (auto get = reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
      get != nullptr && get(&info) == 0) {
    text = std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
           std::to_string(info.dwBuildNumber);
    if (info.szCSDVersion[0] != L'\0') text += " " + PathText(info.szCSDVersion);
  }
  BOOL wow64 = FALSE;
  if (sizeof(void*) == 8) {
    text += ", 64-bit";
  } else {
    // A 32-bit program that runs under WOW64 is on a 64-bit Windows.
    text += IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? ", 64-bit" : ", 32-bit";
  }
  // Wine's ntdll exports this function and Windows' own does not, so finding it is the test for
  // Wine.
  if (auto wine = reinterpret_cast<WineVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))) {
    text += std::string(" (Wine ") + wine() + ")";
  }
  return text;
}

// True for a character that would continue a folder name, so that "C:\Users\rc" is not found in
// "C:\Users\rc2". The quote, space and line ends count as ends because paths stand among other
// text in the report.
bool NameCharacter(wchar_t c) { return c != L'\\' && c != L'/' && c != L'"' && c != L' ' && c != L'\r' && c != L'\n'; }

}  // namespace

std::string HideProfileFolder(const std::string& text, const std::wstring& given) {
  std::wstring folder = given;
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  // An empty key would match at every position.
  if (folder.size() < 3) return text;
  std::wstring wide = Wide(text);
  // The upper-case copies serve only the search. CharUpperBuffW converts in place and keeps the
  // length, so a position found in upper is valid in wide, from which the output keeps its
  // original case.
  std::wstring upper = wide, key = folder;
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
  std::wstring out;
  size_t from = 0;
  for (size_t at = upper.find(key); at != std::wstring::npos; at = upper.find(key, at + 1)) {
    const size_t end = at + key.size();
    if (end < upper.size() && NameCharacter(upper[end])) continue;
    // A match that begins inside the one just replaced is skipped; without this, at - from would
    // wrap around.
    if (at < from) continue;
    out.append(wide, from, at - from);
    out += L"%USERPROFILE%";
    from = end;
  }
  out.append(wide, from, std::wstring::npos);
  return PathText(out);
}

std::string BuildCheckReport(const CheckResult& check, const std::wstring& library) {
  std::string text = "QuorlinPCIRC receiver check\n\n";
  for (const CheckLine& line : check.lines) text += FormatCheckLine(line) + "\n";
  text += check.failed ? "Result: link " + std::to_string(static_cast<int>(*check.failed)) + " (" +
                             CheckLinkName(*check.failed) + ") fails\n"
                       : std::string("Result: every link is ok\n");

  std::string error;
  const std::wstring program = ProgramPath(&error);
  const std::optional<std::wstring> dump = InprocServer(kDumpFilterClsid, 0);
  text += "\nVersions (" + std::string(ThisArchitecture()) + ")\n";
  text += "  " + PathText(program) + ": " + FileVersion(program) + "\n";
  text += "  " + PathText(library) + ": " + FileVersion(library) + "\n";
  if (dump) text += "  " + PathText(ExpandedPath(*dump)) + ": " + FileVersion(ExpandedPath(*dump)) + "\n";
  for (const RegisteredFilter& receiver : CategoryInstances(kReceiverDeviceCategory, 0)) {
    GUID clsid;
    // A receiver whose CLSID does not parse gets no version line, but its registry key is still
    // printed below.
    if (FAILED(CLSIDFromString(receiver.clsid.c_str(), &clsid))) continue;
    if (std::optional<std::wstring> file = InprocServer(clsid, 0)) {
      text += "  " + PathText(ExpandedPath(*file)) + ": " + FileVersion(ExpandedPath(*file)) + "\n";
    }
  }
  text += "\nWindows " + WindowsVersion() + "\n";

  text += "\nRegistry (" + std::string(ThisArchitecture()) + " view)\n";
  const std::wstring category = L"CLSID\\" + GuidText(kReceiverDeviceCategory) + L"\\Instance";
  text += RegistryKeyText(HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", category, 0);
  for (const RegisteredFilter& receiver : CategoryInstances(kReceiverDeviceCategory, 0)) {
    text += RegistryKeyText(HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"CLSID\\" + receiver.clsid, 0);
  }
  text += RegistryKeyText(HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"CLSID\\" + GuidText(kDumpFilterClsid), 0);
  if (std::optional<OtherView> other = OtherRegistryView()) {
    text += "\nRegistry (" + std::string(other->architecture) + " view)\n";
    // HKEY_CLASSES_ROOT also merges in the user's own registrations; this section shows the
    // machine-wide ones only.
    text += RegistryKeyText(HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"Software\\Classes\\" + category, other->flag);
    text += RegistryKeyText(HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE",
                            L"Software\\Classes\\CLSID\\" + GuidText(kDumpFilterClsid), other->flag);
  }

  // Tested before subtracting, as the sizes are unsigned. If kReportBuffers were 20, 25 buffers
  // would give first = 5 and the lines "buffer 6" to "buffer 25", numbered as in the whole check.
  const size_t first = check.buffers.size() > kReportBuffers ? check.buffers.size() - kReportBuffers : 0;
  text += "\nLast buffers (" + std::to_string(check.buffers.size() - first) + " of " +
          std::to_string(check.buffers.size()) + ")\n";
  for (size_t i = first; i < check.buffers.size(); ++i) text += RawBufferLine(i + 1, check.buffers[i].view) + "\n";

  wchar_t profile[MAX_PATH * 4];
  const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH * 4);
  // The call returns 0 when the variable is unset or empty, and the size it needs when the array
  // is too small; in both cases the text stays as it is.
  if (length != 0 && length < MAX_PATH * 4) text = HideProfileFolder(text, profile);

  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}
