// SPDX-License-Identifier: MIT
// Log sink double, installed through the back-end's internal g_logSink for one test.
#ifndef QUORLIN_TESTS_BOUNDARY_TEST_LOG_SINK_H
#define QUORLIN_TESTS_BOUNDARY_TEST_LOG_SINK_H

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "boundary/log_message.h"
#include "boundary/log_sink.h"

class TestLogSink final : public LogSink {
 public:
  struct Line {
    DWORD level;
    std::string text;
    std::array<char, kLogBufferSize> buffer;  // all the bytes the library handed over
  };

  // Installs itself until destroyed.
  TestLogSink() { g_logSink = this; }
  ~TestLogSink() { g_logSink = nullptr; }
  TestLogSink(const TestLogSink&) = delete;
  TestLogSink& operator=(const TestLogSink&) = delete;

  DWORD level = kLogDetail;
  HRESULT getLevelResult = S_OK;
  bool setsLevel = true;
  std::vector<Line> lines;

  void Write(DWORD lineLevel, const char* text) override {
    Line line{lineLevel, text, {}};
    std::memcpy(line.buffer.data(), text, line.buffer.size());
    lines.push_back(line);
  }
  HRESULT GetLevel(DWORD* current) override {
    if (setsLevel) *current = level;
    return getLevelResult;
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Line& line : lines) texts.push_back(line.text);
    return texts;
  }
};

#endif
