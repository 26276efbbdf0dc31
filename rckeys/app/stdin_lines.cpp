// SPDX-License-Identifier: MIT
#include "stdin_lines.h"

#include <deque>
#include <mutex>
#include <thread>

#include "app_window.h"

// A detached thread splits standard input into lines and queues them here under the mutex, posting
// to the window after each one; the window's thread takes them with Next. Both sides hold this
// through a shared_ptr, so the thread may still push after its StdinLines is destroyed. The end is
// flagged only after the last line is queued, and Ended also waits for an empty queue.
struct StdinLines::Shared {
  std::mutex mutex;
  std::deque<std::string> lines;
  bool ended = false;  // the input ended, or cannot be read any more
};

namespace {

constexpr size_t kMaxLine = 256;

void ReadLines(HANDLE input, HWND window, std::shared_ptr<StdinLines::Shared> shared) {
  std::string pending;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(input, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    for (DWORD i = 0; i < got; ++i) {
      char c = buffer[i];
      if (c == '\r') continue;
      if (c != '\n') {
        // Characters past the limit are dropped: a 300-character line arrives as its first 256.
        if (pending.size() < kMaxLine) pending += c;
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->lines.push_back(std::move(pending));
      }
      // A moved-from string has an unspecified value, so it is emptied explicitly.
      pending.clear();
      AppWindow::PostInputReady(window);
    }
  }
  {
    // A last line without its line break is a line too.
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (!pending.empty()) shared->lines.push_back(std::move(pending));
    shared->ended = true;
  }
  AppWindow::PostInputReady(window);
}

}  // namespace

StdinLines::StdinLines(HWND window) : shared_(std::make_shared<Shared>()) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
  std::thread(ReadLines, input, window, shared_).detach();
}

std::optional<std::string> StdinLines::Next() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (shared_->lines.empty()) return std::nullopt;
  std::string line = std::move(shared_->lines.front());
  shared_->lines.pop_front();
  return line;
}

bool StdinLines::Ended() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->ended && shared_->lines.empty();
}
