// SPDX-License-Identifier: MIT
// Another program for rckeys' tests: a window of its own, hidden until the test posts it
// InputWindow::kHoldMessage, then in the foreground; it prints each key message it receives, one
// line each, once N key-ups came or the time is up. It waits for the message as long again.
// Usage: rckeys_foreground_helper KEYUPS SECONDS
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "input_window.h"
#include "running_child.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  _setmode(_fileno(stdout), _O_BINARY);
  const size_t keyUps = std::strtoul(argv[1], nullptr, 10);
  const DWORD milliseconds = std::strtoul(argv[2], nullptr, 10) * 1000;
  InputWindow window(InputWindow::Start::kWaiting);
  if (!PumpUntil([&] { return window.InForeground(); }, milliseconds)) return 3;
  bool enough = PumpUntil([&] { return window.KeyUps() >= keyUps; }, milliseconds);
  for (const std::string& message : window.Messages()) std::printf("%s\n", message.c_str());
  std::fflush(stdout);
  return enough ? 0 : 1;
}
