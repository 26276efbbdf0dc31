// SPDX-License-Identifier: MIT
// StdinLines: the lines of standard input, read on a thread of their own and handed to a
// window's thread, so that the window's thread never blocks on a read.
//
// Ownership: shares the lines read with its reader thread, which it does not join: a thread
// blocked in a read ends with the process, and touches nothing of this object's after its
// destruction. Thread affinity: Next on the window's thread.
#ifndef QUORLIN_RCKEYS_APP_STDIN_LINES_H
#define QUORLIN_RCKEYS_APP_STDIN_LINES_H

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

class StdinLines {
 public:
  // Reads when standard input is open. Each line that arrives, and the input's end, makes the
  // window's handler get OnInputReady (AppWindow::PostInputReady).
  explicit StdinLines(HWND window);
  ~StdinLines() = default;
  StdinLines(const StdinLines&) = delete;
  StdinLines& operator=(const StdinLines&) = delete;

  // The next whole line, without its line break.
  std::optional<std::string> Next();
  // Whether the input has ended and every line of it was taken.
  bool Ended() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

#endif
