// SPDX-License-Identifier: MIT
// LircService: the keymap's [lirc] and [buttons] at work. It runs the LIRC server while the
// keymap enables it, sends each key's button line to its clients, and keeps the server in step
// with the keymap as it is read again.
//
// Ownership: owns the server. Thread affinity: the thread that receives WM_REMOTE_KEY; the
// server serves on a thread of its own.
#ifndef QUORLIN_RCKEYS_APP_LIRC_SERVICE_H
#define QUORLIN_RCKEYS_APP_LIRC_SERVICE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lirc_config.h"
#include "lirc_repeat.h"
#include "lirc_server.h"

class LircService {
 public:
  LircService() = default;
  ~LircService();
  LircService(const LircService&) = delete;
  LircService& operator=(const LircService&) = delete;

  struct Applied {
    std::string problem;  // the server could not start: why, and that keys still go on
    std::string opened;   // it started on an address other computers reach
  };
  // The keymap as read now; null while it has problems, and then no line is sent. A change of
  // address, port or client limit starts the server again; any other read broadcasts SIGHUP.
  // An address in use is tried again every kLircRetryMs, and served once it is free.
  Applied Apply(const LircConfig* config);
  // Sends key's line when the server serves and the key has a name; returns that name, or empty.
  std::string OnKey(uint8_t key);
  // "LIRC 127.0.0.1:8765, 2 clients", or why the server is off when the keymap enables it;
  // empty while it is disabled.
  std::string Status() const;
  unsigned Clients() const;
  // The client count, or whether the server serves, changed since the last call.
  bool ClientsChanged();
  void Stop();

 private:
  std::optional<LircConfig> config_;  // the one the server runs with
  bool usable_ = false;               // the keymap has no problems
  std::unique_ptr<LircServer> server_;
  std::unique_ptr<RepeatCounter> repeats_;
  std::string failure_;  // why the server the keymap enables did not start
  unsigned shownClients_ = 0;
  bool shownServing_ = false;
};

#endif
