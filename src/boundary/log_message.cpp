// SPDX-License-Identifier: MIT
#include "log_message.h"

#include <cstdarg>
#include <cstdio>

#include "log_sink.h"

LogSink* g_logSink = nullptr;

BOOL LogMessage(DWORD level, const char* format, ...) {
  // Read once, so the null check and both calls use the same sink.
  LogSink* const sink = g_logSink;
  if (sink == nullptr) return FALSE;

  DWORD current = 0;
  if (FAILED(sink->GetLevel(&current))) return FALSE;
  // With a current level of 4, levels 3 and 4 pass and 5 is dropped.
  if (level > current) return FALSE;

  char buffer[kLogBufferSize] = {};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  va_end(arguments);
  sink->Write(level, buffer);
  return TRUE;
}
