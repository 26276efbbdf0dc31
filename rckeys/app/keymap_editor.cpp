// SPDX-License-Identifier: MIT
#include "keymap_editor.h"

#include <shellapi.h>

#include "command_line.h"
#include "remote_control_library.h"
#include "wide_text.h"

namespace {

bool Execute(HWND owner, const wchar_t* file, const wchar_t* parameters, const wchar_t* className) {
  SHELLEXECUTEINFOW execute = {};
  execute.cbSize = sizeof(execute);
  execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | (className != nullptr ? SEE_MASK_CLASSNAME : 0);
  execute.lpClass = className;
  execute.hwnd = owner;
  execute.lpVerb = L"open";
  execute.lpFile = file;
  execute.lpParameters = parameters;
  execute.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&execute) != FALSE;
}

}  // namespace

bool OpenKeymapInEditor(HWND owner, const std::string& path, std::string* error) {
  const std::wstring file = WideFromUtf8(path);
  if (Execute(owner, file.c_str(), nullptr, L".ini")) return true;
  const DWORD handlerError = GetLastError();
  const std::wstring quoted = WideFromUtf8(QuoteCommandLineArgument(path));
  if (Execute(owner, L"notepad.exe", quoted.c_str(), nullptr)) return true;
  *error = SystemErrorText(handlerError);
  return false;
}
