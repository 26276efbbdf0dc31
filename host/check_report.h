// SPDX-License-Identifier: MIT
// The receiver check's report, plain text to attach to a bug report: the check's lines, the
// versions and architecture of the programs and filters, the Windows version, the registry
// entries of the receiver category and the dump filter, and the last buffers in raw form. The
// user's profile folder is written as %USERPROFILE% throughout.
#ifndef QUORLIN_HOST_CHECK_REPORT_H
#define QUORLIN_HOST_CHECK_REPORT_H

#include <string>

#include "receiver_check.h"

// How many of the last buffers the report shows.
constexpr size_t kReportBuffers = 32;

// UTF-8, lines ending in "\r\n" as Notepad wants them. library is the DLL the check loaded.
std::string BuildCheckReport(const CheckResult& check, const std::wstring& library);

// text with every occurrence of the folder (case-insensitive, as Windows compares paths, and
// only where a whole folder name ends) written as %USERPROFILE%.
std::string HideProfileFolder(const std::string& text, const std::wstring& folder);

#endif
