// SPDX-License-Identifier: MIT
// The registry as the receiver check reads it: COM classes and DirectShow category entries in
// this program's registry view or in the other architecture's, and keys written out as text for
// a report. Read-only.
#ifndef QUORLIN_HOST_REGISTRY_VIEW_H
#define QUORLIN_HOST_REGISTRY_VIEW_H

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// "x86" or "x64": the architecture this program is built for.
const char* ThisArchitecture();

struct OtherView {
  REGSAM flag;               // KEY_WOW64_32KEY or KEY_WOW64_64KEY
  const char* architecture;  // "x86" or "x64"
};
// The other architecture's view, where this Windows has one: a 64-bit Windows.
std::optional<OtherView> OtherRegistryView();

// {XXXXXXXX-XXXX-...} in upper case.
std::wstring GuidText(const GUID& guid);

struct RegisteredFilter {
  std::wstring clsid;  // the Instance subkey's name
  std::wstring name;   // its FriendlyName
};
// The entries of a DirectShow category under HKLM\Software\Classes\CLSID\{category}\Instance in
// the view that viewFlag chooses (0: this program's).
std::vector<RegisteredFilter> CategoryInstances(const GUID& category, REGSAM viewFlag);

// The default value of HKCR\CLSID\{clsid}\InprocServer32 in the chosen view; none when the class
// is not registered there. An empty value is an empty string.
std::optional<std::wstring> InprocServer(const GUID& clsid, REGSAM viewFlag);

// Environment strings expanded; empty when nothing is left.
std::wstring ExpandedPath(const std::wstring& path);
// "C:\..." or "\\server\...": a path that names one file wherever the program runs.
bool IsFullPath(const std::wstring& path);
bool FileExists(const std::wstring& fullPath);

// The key and everything below it as lines "HKEY_CLASSES_ROOT\CLSID\{...}" and
// "  Name = value", UTF-8; "(not present)" after the name when the key is missing.
std::string RegistryKeyText(HKEY root, const std::wstring& rootName, const std::wstring& path, REGSAM viewFlag);

#endif
