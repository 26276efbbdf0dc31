// SPDX-License-Identifier: MIT
// LircServer: rckeys' LIRC network server, as WinLIRC and lircd --listen serve: a TCP port
// where every client gets a line per button and an answer to each command line (lirc_protocol.h).
// It serves on a thread of its own, so that no client can hold up the thread that handles the
// keys. Each wake sends the key lines first, then serves what the clients did, lets the closed
// ones go, and then accepts the connections that wait, a few a wake, with the key lines sent
// between them. It wakes at least every half second, whether or not the system reports a
// connection.
//
// Its bounds: a client's commands are read only while no answer waits for it, so one that
// pipelines is answered at the pace it reads; one whose unsent output passes
// kMaxLircPendingBytes, or takes none of it for the patience, is dropped; one that leaves a
// line unfinished for the patience is dropped; one over the client limit is refused; one whose
// line passes kMaxLircCommandLine is dropped. A client that only listens stays.
//
// Ownership: owns its thread, its sockets and Winsock's start, all ended by the destructor,
// which closes every connection cleanly and joins the thread. Thread affinity: any one thread;
// Broadcast, Reload, Clients, Serving and Problem from any thread.
#ifndef QUORLIN_RCKEYS_SYSTEM_LIRC_SERVER_H
#define QUORLIN_RCKEYS_SYSTEM_LIRC_SERVER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "lirc_protocol.h"

// The unsent output a client may have before it is dropped.
constexpr size_t kMaxLircPendingBytes = 64 * 1024;
// How long a client may leave a line unfinished, or output waiting for it untaken.
constexpr unsigned kLircPatienceMs = 5000;
// How often an address in use is tried again.
constexpr unsigned kLircRetryMs = 3000;

struct LircListen {
  std::array<uint8_t, 4> address = {127, 0, 0, 1};
  uint16_t port = 0;  // 0: one the system chooses
  unsigned clients = 1;  // 1 to kLircMaxClients of lirc_config.h
  unsigned patienceMs = kLircPatienceMs;
  unsigned retryMs = kLircRetryMs;
};

class LircServer {
 public:
  // Binds with exclusive use of the address and listens, on the calling thread, then serves.
  // Null on failure, with *error saying why and naming the address: "127.0.0.1 is not an
  // address of this computer". An address in use is no failure: *error says who has it,
  // "127.0.0.1:8765 is in use by another program" or "... by the rckeys already running"
  // (what answers VERSION as rckeys does, asked for at most a second), and the server tries it
  // again every retryMs until it has it.
  static std::unique_ptr<LircServer> Start(const LircListen& listen, LircRemote remote,
                                           std::string version, std::string* error);
  ~LircServer();
  LircServer(const LircServer&) = delete;
  LircServer& operator=(const LircServer&) = delete;

  // The bytes go to every client connected now, in order with the other broadcasts and after
  // the replies already sent. Never waits for a client.
  void Broadcast(std::string bytes);
  // What LIST answers from now on; every client gets lircd's SIGHUP packet.
  void Reload(LircRemote remote);
  unsigned Clients() const;
  // It has its address and serves; while false, Problem says why.
  bool Serving() const;
  std::string Problem() const;
  uint16_t Port() const;  // 0 until it serves on a port the system chose

  struct Shared;

 private:
  explicit LircServer(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> shared_;
};

#endif
