// SPDX-License-Identifier: MIT
// A file a user wrote, replaced whole or not at all: the new bytes go to a temporary file in the
// same folder, are flushed to the disk, and take the file's name in one rename. A crash at any
// point leaves the old file or the new one, never a mix or an empty file.
#ifndef QUORLIN_RCKEYS_SYSTEM_ATOMIC_FILE_H
#define QUORLIN_RCKEYS_SYSTEM_ATOMIC_FILE_H

#include <string>
#include <string_view>

// The steps, in order; a test makes one of them fail as a crash there would stop it.
enum class WriteStep { kCreateTemporary, kWrite, kFlush, kReplace };

// fullPath (wide, full); on failure the old file is as it was, the temporary file is gone, and
// *error says why. failAt, for tests, fails that step as the system would.
bool ReplaceFileAtomically(const std::wstring& fullPath, std::string_view bytes, std::string* error,
                           const WriteStep* failAt = nullptr);

#endif
