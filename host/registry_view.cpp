// SPDX-License-Identifier: MIT
#include "registry_view.h"

#include <cstdio>

#include "paths.h"

namespace {

// Looks up COM class and filter category registrations in a chosen registry view and renders keys
// as UTF-8 text. Lookups build a key path from a GUID's text, open it read-only with the view
// flag, and pass its values through one reader that turns data of different types into text. The
// text dump uses the same reader but recurses through the subkeys. A key that cannot be opened
// becomes an empty list, an absent optional or a "(not present)" line, so callers get no error
// codes. Nothing is cached between calls.
constexpr size_t kMaxDepth = 8;

class Key {
 public:
  // A failed open leaves the handle null, which callers test through get() before use.
  Key(HKEY root, const std::wstring& path, REGSAM access) {
    if (RegOpenKeyExW(root, path.c_str(), 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  // A copy would close the same handle twice.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The value's data as text, REG_SZ and REG_EXPAND_SZ as they are, numbers in hex.
std::optional<std::wstring> ReadValue(HKEY key, const wchar_t* name, DWORD* type = nullptr) {
  DWORD kind = 0, bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &kind, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
  // The first query gave only the size. The spare zeroed wchar_t keeps the buffer non-empty, so
  // data() is a real pointer even for a value of zero bytes.
  std::vector<BYTE> data(bytes + sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &kind, data.data(), &bytes) != ERROR_SUCCESS) return std::nullopt;
  if (type != nullptr) *type = kind;
  if (kind == REG_SZ || kind == REG_EXPAND_SZ) {
    // The length comes from the byte count because stored strings need not end in a null; those
    // that do are trimmed below.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }
  // A DWORD of 224 becomes 0x000000E0; other types and sizes give only their length, such as "(8
  // bytes)".
  if (kind == REG_DWORD && bytes == 4) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08lX", *reinterpret_cast<const DWORD*>(data.data()));
    return text;
  }
  std::wstring text = L"(" + std::to_wstring(bytes) + L" bytes)";
  return text;
}

// Writes the key's name, then its values, then its subkeys depth first, each under its full path.
// The caller keeps ownership of key.
void AppendKey(HKEY key, const std::wstring& name, size_t depth, std::string* text) {
  *text += PathText(name) + "\n";
  for (DWORD i = 0;; ++i) {
    wchar_t valueName[256];
    DWORD length = 256;
    if (RegEnumValueW(key, i, valueName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::optional<std::wstring> value = ReadValue(key, valueName);
    *text += "  " + (length == 0 ? std::string("(default)") : PathText(valueName)) + " = " +
             (value ? PathText(*value) : std::string("?")) + "\n";
  }
  // The starting key has depth 0. A key at depth 8 still has its values listed, but its subkeys
  // are left out.
  if (depth == kMaxDepth) return;
  for (DWORD i = 0;; ++i) {
    wchar_t subName[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, subName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    // A subkey that denies reading is skipped and its siblings still follow.
    if (RegOpenKeyExW(key, subName, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    AppendKey(sub, name + L"\\" + subName, depth + 1, text);
    RegCloseKey(sub);
  }
}

}  // namespace

const char* ThisArchitecture() { return sizeof(void*) == 8 ? "x64" : "x86"; }

std::optional<OtherView> OtherRegistryView() {
  if (sizeof(void*) == 8) return OtherView{KEY_WOW64_32KEY, "x86"};
  // A 32-bit build has a second view only when it runs under WOW64; on 32-bit Windows the result
  // is none.
  BOOL wow64 = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) return OtherView{KEY_WOW64_64KEY, "x64"};
  return std::nullopt;
}

std::wstring GuidText(const GUID& guid) {
  // The text takes 38 characters and a terminating null, so 40 is enough.
  wchar_t text[40];
  std::swprintf(text, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(guid.Data1),
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::vector<RegisteredFilter> CategoryInstances(const GUID& category, REGSAM viewFlag) {
  std::vector<RegisteredFilter> found;
  Key instances(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\" + GuidText(category) + L"\\Instance",
                KEY_READ | viewFlag);
  if (instances.get() == nullptr) return found;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(instances.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    Key entry(instances.get(), name, KEY_READ | viewFlag);
    std::optional<std::wstring> friendly = entry.get() ? ReadValue(entry.get(), L"FriendlyName") : std::nullopt;
    // An entry without a readable FriendlyName is still listed, with an empty name, so its clsid
    // is not lost.
    found.push_back({name, friendly.value_or(L"")});
  }
  return found;
}

std::optional<std::wstring> InprocServer(const GUID& clsid, REGSAM viewFlag) {
  const std::wstring path = L"CLSID\\" + GuidText(clsid) + L"\\InprocServer32";
  // HKCR merges the user's classes over the machine's; a view flag reaches the machine's alone.
  Key key = {viewFlag == 0 ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE,
             viewFlag == 0 ? path : L"Software\\Classes\\" + path, KEY_READ | viewFlag};
  if (key.get() == nullptr) return std::nullopt;
  // The null name reads the default value. If it is missing, the result is an empty string, which
  // keeps "registered without a path" apart from "not registered".
  return ReadValue(key.get(), nullptr).value_or(L"");
}

std::wstring ExpandedPath(const std::wstring& path) {
  // The returned length counts the terminating null, which is trimmed below. If expansion fails,
  // the path comes back unexpanded.
  DWORD length = ExpandEnvironmentStringsW(path.c_str(), nullptr, 0);
  std::wstring expanded(length, L'\0');
  if (length == 0 || ExpandEnvironmentStringsW(path.c_str(), expanded.data(), length) == 0) expanded = path;
  while (!expanded.empty() && expanded.back() == L'\0') expanded.pop_back();
  return expanded;
}

bool IsFullPath(const std::wstring& path) {
  // "C:\a.ax" and "C:/a.ax" pass; "C:a.ax" depends on the drive's current folder and does not.
  if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) return true;
  return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
}

bool FileExists(const std::wstring& fullPath) {
  const DWORD attributes = GetFileAttributesW(FileApiPath(fullPath).c_str());
  // A directory of that name does not count as a file.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string RegistryKeyText(HKEY root, const std::wstring& rootName, const std::wstring& path, REGSAM viewFlag) {
  Key key(root, path, KEY_READ | viewFlag);
  std::string text;
  if (key.get() == nullptr) return PathText(rootName + L"\\" + path) + " (not present)\n";
  AppendKey(key.get(), rootName + L"\\" + path, 0, &text);
  return text;
}
