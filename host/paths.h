// SPDX-License-Identifier: MIT
// Paths as every host program uses them: wide, full, never relative to whatever folder is
// current when a file is opened, and past MAX_PATH.
#ifndef QUORLIN_HOST_PATHS_H
#define QUORLIN_HOST_PATHS_H

#include <string>

// path made full against the current folder (GetFullPathNameW), at any length; empty, with
// *error, when it cannot be.
std::wstring FullPath(const std::wstring& path, std::string* error);

// The running program's own file (GetModuleFileNameW, at any length); empty, with *error, when
// the system does not give it.
std::wstring ProgramPath(std::string* error);

// The folder of the running program, ending in a backslash (GetModuleFileNameW, at any length);
// empty, with *error, when the system does not give it. Never the current folder.
std::wstring ProgramFolder(std::string* error);

// A full path as the file functions take it at any length: "\\?\" before a drive path, "\\?\UNC\"
// for a share's, from 248 characters on (where CreateDirectoryW stops taking them), with "\" for
// every "/"; a shorter path, a "\\?\" or "\\.\" path and a path that is not full, as it is.
std::wstring FileApiPath(const std::wstring& fullPath);

// UTF-8, for messages.
std::string PathText(const std::wstring& path);

#endif
