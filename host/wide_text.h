// SPDX-License-Identifier: MIT
// Conversions between the UTF-8 that rckeys keeps its texts in and the UTF-16 and ANSI code
// page texts of the Windows API.
#ifndef QUORLIN_RCKEYS_SYSTEM_WIDE_TEXT_H
#define QUORLIN_RCKEYS_SYSTEM_WIDE_TEXT_H

#include <windows.h>

#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
// For the APIs that take ANSI texts; characters outside the code page become '?'.
std::string AnsiFromUtf8(std::string_view text);

#endif
