// SPDX-License-Identifier: MIT
// Where LogMessage writes. Nothing in the library installs a sink and nothing exports
// g_logSink, so a host cannot reach it; programs linking the back-end's static library (the
// tests) may set it. Not thread-safe: set it before, and clear it after, the calls it serves.
#ifndef QUORLIN_BOUNDARY_LOG_SINK_H
#define QUORLIN_BOUNDARY_LOG_SINK_H

#include <windows.h>

class LogSink {
 public:
  // text is NUL-terminated, at most kLogBufferSize bytes with the NUL, and valid for the call.
  virtual void Write(DWORD level, const char* text) = 0;
  // The most detailed level that is written. A failure suppresses the message.
  virtual HRESULT GetLevel(DWORD* level) = 0;

 protected:
  // The library never destroys a sink.
  ~LogSink() = default;
};

extern LogSink* g_logSink;

#endif
