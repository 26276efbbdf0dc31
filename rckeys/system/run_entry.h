// SPDX-License-Identifier: MIT
// rckeys' entry in the current user's Run key, which starts it when the user logs on:
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run, value "QuorlinRcKeys".
#ifndef QUORLIN_RCKEYS_SYSTEM_RUN_ENTRY_H
#define QUORLIN_RCKEYS_SYSTEM_RUN_ENTRY_H

#include <string>

extern const wchar_t kRunKeyPath[];
extern const wchar_t kRunValueName[];

// The entry's value: this program's full path, quoted, then arguments (UTF-8, each already
// quoted as the command line needs, their paths full); empty, with *error, when the program's
// path is not known.
std::wstring RunEntryCommand(const std::string& arguments, std::string* error);
// Whether the entry starts this copy of rckeys, and not another one or nothing.
bool RunEntryStartsThisCopy();
bool WriteRunEntry(const std::wstring& command);
bool RemoveRunEntry();
// Removes the entry only when it starts this copy; true when no entry of this copy is left.
bool RemoveRunEntryOfThisCopy();

#endif
