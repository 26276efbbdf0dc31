// SPDX-License-Identifier: MIT
// rckeys' LIRC server under Wine, with clients of this program's own on 127.0.0.1: the time from
// a key's line handed to the server to its arrival at a direct client, with 1, 16 and 60 clients
// connected, and with 1 client during a storm of connections.
//
//   lirc_bench [--rows=FILE] [--keys=N]
//
// Rows go to FILE (bench_rows.h), or to stdout. The exit status is 1 when a measurement could
// not be made.
//
// Three servers run side by side, with 1, 16 and 60 clients; the measured client is the first
// each server accepted, the others are connected and read nothing (their lines fit in the
// system's buffers). Keys go to the servers in turns of a block each, so that a spell of load on
// the machine falls on all alike, and one key at a time: the next leaves once the line has
// arrived and a pause has passed, so that no line waits behind another. The server sends each
// line to its clients in the order it accepted them, before it does anything else.
//
// The storm: a thread connects to a fourth server and closes again, as fast as Winsock lets it,
// during every other block (at most kStormConnections in all); the blocks between are the quiet
// figure of the same server and client, each once the server has handled every connection that
// the storm left waiting.
//
// Every goal is a ratio to a figure of the same run. 60 clients' p99 is at most 1.5 times 1
// client's; 16 clients' at most 1.6 times, which is 2 ms on the machine where 1 client's p99 is
// 1.25 ms; the storm's p99 at most 2 times the quiet one.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_rows.h"
#include "percentile.h"
#include "command_line.h"
#include "lirc_client.h"
#include "lirc_server.h"
#include "watchdog.h"

namespace {

constexpr unsigned kBlockKeys = 20;
// The pause after each line's arrival, so that the server has sent it to every other client
// before the next key: the library's own keys come at least 100 ms apart.
constexpr DWORD kKeyPauseMs = 20;
constexpr unsigned kStormConnections = 50000;
// The storm's pause after each connection. Its connections and the server's work share Wine's
// one server process: without a pause the storm measures how long that process makes every
// other request wait, not the LIRC server.
constexpr DWORD kStormPauseMs = 1;
constexpr unsigned kClientCounts[] = {1, 16, 60};
const char kLine[] = "000000000000000c 00 KEY_POWER quorlin\n";

struct Options {
  std::string rows;
  unsigned keys = 400;  // per figure
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const char* value = equals == std::string::npos ? "" : argv[i] + equals + 1;
    bool ok = equals != std::string::npos;
    if (ok && name == "--rows") {
      options->rows = value;
    } else if (ok && name == "--keys") {
      const std::optional<uint32_t> parsed = ParsePositiveDecimal(value);
      ok = parsed && *parsed <= 100000;
      if (ok) options->keys = *parsed;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "lirc_bench: bad argument %s\nusage: lirc_bench [--rows=FILE] [--keys=N]\n", argv[i]);
      return false;
    }
  }
  return true;
}

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return static_cast<double>(value.QuadPart);
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) * 1000.0 / frequency;
}

// A server with its measured client first and the others after it.
struct Served {
  std::unique_ptr<LircServer> server;
  std::vector<std::unique_ptr<TestClient>> clients;  // clients[0] is measured
  std::vector<double> times;

  ~Served() {
    clients.clear();
    server.reset();
  }

  bool Start(unsigned count) {
    LircListen listen;
    listen.clients = 60;
    std::string error;
    server = LircServer::Start(listen, LircRemote{"quorlin", {}}, "rckeys bench", &error);
    if (!server) {
      std::fprintf(stderr, "lirc_bench: %s\n", error.c_str());
      return false;
    }
    for (unsigned i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<TestClient>(server->Port()));
      // In order: the measured client is the server's first.
      if (!clients.back()->Connected() || !WaitFor([&] { return server->Clients() == i + 1; })) return false;
    }
    return true;
  }

  // One key: its line handed to the server, then read whole at the measured client.
  bool Key() {
    const double start = Now();
    server->Broadcast(kLine);
    if (clients[0]->ReadUntil(kLine) != kLine) return false;
    times.push_back(Now() - start);
    Sleep(kKeyPauseMs);
    return true;
  }
};

// Once every connection before it is handled: a client of its own is answered. At the client
// limit it is refused, and tries again.
bool Drained(uint16_t port) {
  const std::string answer = "BEGIN\nVERSION\nSUCCESS\nDATA\n1\nrckeys bench\nEND\n";
  for (int attempt = 0; attempt < 100; ++attempt) {
    TestClient client(port);
    if (client.Connected() && client.Send("VERSION\n") && client.ReadUntil(answer) == answer) return true;
  }
  return false;
}

// Connects and closes to a port while it is on, a connection at a time; waits, without using
// the processor, while it is off.
class Storm {
 public:
  explicit Storm(uint16_t port) : thread_([this, port] { Run(port); }) {}
  ~Storm() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      end_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void Set(bool on) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      on_ = on;
    }
    changed_.notify_all();
  }
  unsigned Connections() const { return connections_.load(); }

 private:
  void Run(uint16_t port) {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Past the bound it only waits for the end.
        const bool spent = connections_.load() >= kStormConnections;
        changed_.wait(lock, [this, spent] { return end_ || (on_ && !spent); });
        if (end_) return;
      }
      TestClient(port).Close();
      connections_.fetch_add(1);
      Sleep(kStormPauseMs);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool on_ = false;
  bool end_ = false;
  std::atomic<unsigned> connections_{0};
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  BenchRows rows(options.rows);
  if (!rows.ok()) {
    std::fprintf(stderr, "lirc_bench: cannot write %s\n", options.rows.c_str());
    return 1;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  const unsigned blocks = (options.keys + kBlockKeys - 1) / kBlockKeys;

  QuorlinWatchdogArm("lirc_bench: clients", 120);
  std::vector<std::unique_ptr<Served>> served;
  for (unsigned count : kClientCounts) {
    served.push_back(std::make_unique<Served>());
    if (!served.back()->Start(count)) {
      std::fprintf(stderr, "lirc_bench: %u clients could not connect\n", count);
      return 1;
    }
  }
  // The first key of each is not counted: the first in the process are slower, as pages come in.
  for (auto& one : served) {
    if (!one->Key()) return 1;
    one->times.clear();
  }
  QuorlinWatchdogArm("lirc_bench: clients' keys", 60 + blocks * 3);
  for (unsigned block = 0; block < blocks; ++block) {
    for (auto& one : served) {
      for (unsigned key = 0; key < kBlockKeys; ++key) {
        if (!one->Key()) {
          std::fprintf(stderr, "lirc_bench: a line did not arrive\n");
          return 1;
        }
      }
    }
  }
  const double one = Percentile(served[0]->times, 0.99);
  const double sixteen = Percentile(served[1]->times, 0.99);
  const double sixty = Percentile(served[2]->times, 0.99);
  for (size_t i = 0; i < served.size(); ++i) {
    const std::string measure = std::to_string(kClientCounts[i]) + (i == 0 ? " client" : " clients");
    rows.Add("LIRC key to line", measure + " p50", Percentile(served[i]->times, 0.50), "ms");
    rows.Add("LIRC key to line", measure + " p99", Percentile(served[i]->times, 0.99), "ms");
  }
  rows.Add("LIRC key to line", "16 clients p99 / 1 client p99", sixteen / one, "x", "<= 1.6");
  rows.Add("LIRC key to line", "60 clients p99 / 1 client p99", sixty / one, "x", "<= 1.5");
  served.clear();

  QuorlinWatchdogArm("lirc_bench: storm", 60 + blocks * 6);
  Served stormed;
  if (!stormed.Start(1)) return 1;
  std::vector<double> quiet, storm;
  {
    Storm connections(stormed.server->Port());
    for (unsigned block = 0; block < 2 * blocks + 1; ++block) {
      const bool on = block % 2 == 1;
      connections.Set(on);
      if (on) {
        // The block starts once the storm has.
        const unsigned before = connections.Connections();
        WaitFor([&] { return connections.Connections() >= before + 10; });
      } else if (!Drained(stormed.server->Port())) {
        // A quiet block starts once the server has handled what the storm left waiting.
        std::fprintf(stderr, "lirc_bench: the storm's connections were not handled\n");
        return 1;
      }
      for (unsigned key = 0; key < kBlockKeys; ++key) {
        if (!stormed.Key()) return 1;
      }
      // Block 0 is not counted.
      if (block > 0) (on ? storm : quiet).insert((on ? storm : quiet).end(), stormed.times.begin(), stormed.times.end());
      stormed.times.clear();
    }
    connections.Set(false);
    rows.Add("LIRC key to line", "connections in the storm", connections.Connections(), "");
  }
  const double quietP99 = Percentile(quiet, 0.99);
  const double stormP99 = Percentile(storm, 0.99);
  rows.Add("LIRC key to line", "quiet p99", quietP99, "ms");
  rows.Add("LIRC key to line", "storm p99", stormP99, "ms");
  rows.Add("LIRC key to line", "storm p99 / quiet p99", stormP99 / quietP99, "x", "<= 2");
  QuorlinWatchdogDisarm();
  WSACleanup();
  return 0;
}
