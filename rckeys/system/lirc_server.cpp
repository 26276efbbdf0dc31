// SPDX-License-Identifier: MIT
#include "lirc_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "lirc_config.h"
#include "remote_control_library.h"
#include "unique_any.h"

namespace {

namespace details {
inline SOCKET InvalidSocket() noexcept { return INVALID_SOCKET; }
inline void CloseSocket(SOCKET socket) noexcept { closesocket(socket); }
inline WSAEVENT NullEvent() noexcept { return WSA_INVALID_EVENT; }
inline void CloseEvent(WSAEVENT event) noexcept { WSACloseEvent(event); }
}  // namespace details

using unique_socket = win32::unique_any<win32::value_traits<SOCKET, details::CloseSocket, details::InvalidSocket>>;
using unique_wsaevent = win32::unique_any<win32::value_traits<WSAEVENT, details::CloseEvent, details::NullEvent>>;

// One wait takes the wake event, the listening socket's and one per client.
static_assert(kLircMaxClients + 2 <= WSA_MAXIMUM_WAIT_EVENTS);

constexpr size_t kReadChunk = 4096;
// The system's own buffer for a client's output, so that one that does not read meets the
// bound soon rather than after megabytes.
constexpr int kSendBufferBytes = 64 * 1024;
// Reads and answers per wake for one client, so that one that floods the server cannot starve
// the others; the server wakes again at once for what is left.
constexpr int kRoundsPerWake = 16;
// A client's commands are answered while less than this waits for it. The largest answer (LIST
// of every button) is about 13 KB, so answers alone stay far below kMaxLircPendingBytes.
constexpr size_t kAnswerWindow = 16 * 1024;
// The longest an otherwise idle server sleeps before it looks for connections again: a
// connection that the system did not report still waits no longer than this.
constexpr DWORD kIdleWakeMs = 500;
// What a closing connection reads of its client's last bytes, so that they do not turn its
// close into a reset.
constexpr int kDrainReads = 16;
// Connections accepted per wake; the rest come after the clients' own events of the next.
constexpr int kAcceptsPerWake = 8;
// How long the check of who has an address in use waits for an answer.
constexpr DWORD kProbeMs = 1000;

struct Client {
  unique_socket socket;
  unique_wsaevent event;
  LircLineReader reader;
  std::deque<std::string> lines;  // read, not answered yet
  std::string pending;
  size_t sent = 0;
  bool readable = false;  // the system may hold bytes of it that are not read yet
  bool drop = false;      // ended at once: a fault, a line too long, too much unsent or a stall
  bool closed = false;    // the client closed its side: what it is owed goes, then the socket closes
  ULONGLONG lineSince = 0;  // when its unfinished line began; 0: none
  ULONGLONG lastTaken = 0;  // when the system last took some of its output
};

size_t Unsent(const Client& client) { return client.pending.size() - client.sent; }

// It has more to do that nothing will report: lines to answer or bytes to read, and no output
// waiting for the system.
bool Busy(const Client& client) {
  return !client.drop && Unsent(client) == 0 && (!client.lines.empty() || (client.readable && !client.closed));
}

// Ends a dropped client's connection at once, with whatever it did not take.
void Abort(Client& client) {
  LINGER linger = {1, 0};
  setsockopt(client.socket.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof(linger));
  client.socket.reset();
}

// Ends a connection cleanly: what the system took goes out, then the end of the stream. The
// client's last bytes are read first, since closing with bytes unread would reset it.
void CloseCleanly(SOCKET socket) {
  shutdown(socket, SD_SEND);
  char buffer[kReadChunk];
  for (int reads = 0; reads < kDrainReads && recv(socket, buffer, sizeof(buffer), 0) > 0; ++reads) {
  }
}

// Whether what answers on address is an rckeys: it answers VERSION with "rckeys VERSION".
bool RckeysServes(const std::array<uint8_t, 4>& listenAddress, uint16_t port) {
  unique_socket probe(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!probe) return false;
  u_long nonBlocking = 1;
  ioctlsocket(probe.get(), FIONBIO, &nonBlocking);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  std::memcpy(&address.sin_addr, listenAddress.data(), 4);
  if (address.sin_addr.s_addr == htonl(INADDR_ANY)) address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const ULONGLONG end = GetTickCount64() + kProbeMs;
  auto ready = [&](bool forWrite) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(probe.get(), &set);
    const DWORD left = static_cast<DWORD>(end - now);
    timeval limit = {static_cast<long>(left / 1000), static_cast<long>(left % 1000 * 1000)};
    return select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &limit) == 1;
  };
  if (connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
      (WSAGetLastError() != WSAEWOULDBLOCK || !ready(true))) {
    return false;
  }
  constexpr char kAsk[] = "VERSION\n";
  if (send(probe.get(), kAsk, sizeof(kAsk) - 1, 0) != static_cast<int>(sizeof(kAsk) - 1)) return false;
  std::string answer;
  while (answer.find("END\n") == std::string::npos && answer.size() < kReadChunk && ready(false)) {
    char buffer[512];
    const int got = recv(probe.get(), buffer, sizeof(buffer), 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  CloseCleanly(probe.get());
  return answer.starts_with("BEGIN\nVERSION\nSUCCESS\nDATA\n1\nrckeys ");
}

}  // namespace

struct LircServer::Shared {
  bool started = false;  // WSAStartup succeeded
  unique_socket listener;
  unique_wsaevent listenerEvent;
  unique_wsaevent wake;
  LircListen settings;
  std::string version;
  std::atomic<unsigned> clients{0};
  std::atomic<uint16_t> port{0};
  std::atomic<bool> serving{false};

  std::mutex mutex;  // guards what the other threads hand the server's thread, and problem
  bool stop = false;
  std::string queued;
  std::unique_ptr<LircRemote> reload;
  std::string problem;  // why it does not serve yet

  LircRemote served;  // the server's thread's own
  std::thread thread;

  ~Shared() {
    listener.reset();
    listenerEvent.reset();
    wake.reset();
    if (started) WSACleanup();
  }

  enum class Listened { kYes, kInUse, kFailed };
  Listened Listen(std::string* error);
  void Serve();
  // Sends what the other threads queued, and takes a reload; true once it is to stop. After a
  // wait it resets the wake; between other work it leaves it, which costs a wake at most.
  bool SendQueued(std::vector<std::unique_ptr<Client>>& all, bool afterWait = false);
  // Accepts up to kAcceptsPerWake connections; true when it stopped there.
  bool Accept(std::vector<std::unique_ptr<Client>>& all, ULONGLONG now);
  void LetGo(std::vector<std::unique_ptr<Client>>& all);
  void Answer(Client& client, const LircRemote& remote);
  void Exchange(Client& client, const LircRemote& remote, ULONGLONG now);
  void Flush(Client& client, ULONGLONG now);
  bool Overdue(const Client& client, ULONGLONG now) const;
  ULONGLONG NextDeadline(const Client& client) const;
};

LircServer::Shared::Listened LircServer::Shared::Listen(std::string* error) {
  const std::string where = FormatAddress(settings.address, settings.port);
  auto fail = [&](const std::string& why, int code) {
    *error = why;
    if (code != 0) *error += ": " + SystemErrorText(static_cast<DWORD>(code));
    listener.reset();
    return Listened::kFailed;
  };
  // Overlapped, as socket() makes them, and the accepted sockets with it: on a socket without it,
  // Wine 10 holds a non-blocking send that the system takes only in part until the rest has
  // gone, so one client that does not read would hold up the others.
  listener.reset(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                            WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  // Before Windows 7 SP1 the flag is unknown; rckeys starts its programs without inheritance.
  if (!listener && WSAGetLastError() == WSAEINVAL) {
    listener.reset(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED));
  }
  if (!listener) return fail("cannot make a socket", WSAGetLastError());
  // No other socket may take or share the address while this one has it.
  BOOL exclusive = TRUE;
  if (setsockopt(listener.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof(exclusive)) != 0) {
    return fail("cannot have " + where + " for itself alone", WSAGetLastError());
  }
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(settings.port);
  std::memcpy(&address.sin_addr, settings.address.data(), 4);
  if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    const int code = WSAGetLastError();
    if (code == WSAEADDRINUSE || code == WSAEACCES) {
      listener.reset();
      *error = where + " is in use by another program";
      return Listened::kInUse;
    }
    if (code == WSAEADDRNOTAVAIL) {
      return fail(where.substr(0, where.find(':')) + " is not an address of this computer", 0);
    }
    return fail("cannot listen on " + where, code);
  }
  if (listen(listener.get(), SOMAXCONN) != 0) return fail("cannot listen on " + where, WSAGetLastError());
  int length = sizeof(address);
  if (getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port.store(ntohs(address.sin_port));
  }
  if (WSAEventSelect(listener.get(), listenerEvent.get(), FD_ACCEPT) != 0) {
    return fail("cannot wait for clients", WSAGetLastError());
  }
  return Listened::kYes;
}

// Drops the dropped clients, and those that closed once they have what they are owed.
void LircServer::Shared::LetGo(std::vector<std::unique_ptr<Client>>& all) {
  for (const auto& client : all) {
    if (client->drop) Abort(*client);
  }
  std::erase_if(all, [](const std::unique_ptr<Client>& client) {
    return client->drop || (client->closed && Unsent(*client) == 0 && client->lines.empty());
  });
}

bool LircServer::Shared::SendQueued(std::vector<std::unique_ptr<Client>>& all, bool afterWait) {
  std::string broadcast;
  std::unique_ptr<LircRemote> reloaded;
  bool stopping = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = stop;
    // Set again by whoever queues more; left set for the stop, which the wait is to see.
    if (afterWait && !stopping) WSAResetEvent(wake.get());
    broadcast.swap(queued);
    reloaded.swap(reload);
  }
  if (reloaded) served = std::move(*reloaded);
  if (!broadcast.empty()) {
    const ULONGLONG now = GetTickCount64();
    for (const auto& client : all) {
      if (client->closed || client->drop) continue;
      client->pending += broadcast;
      Flush(*client, now);
    }
  }
  return stopping;
}

// Key lines are sent between connections, so that a storm of them holds up no line for long.
bool LircServer::Shared::Accept(std::vector<std::unique_ptr<Client>>& all, ULONGLONG now) {
  bool asked = false;
  for (int accepted = 0;; ++accepted) {
    if (accepted == kAcceptsPerWake) return true;
    SendQueued(all);
    unique_socket socket(accept(listener.get(), nullptr, nullptr));
    if (!socket) return false;
    if (all.size() >= settings.clients && !asked) {
      // The system may not have reported yet a close that came before this connection: each
      // client's stream is asked directly, once a wake, before a new one is refused.
      asked = true;
      for (const auto& client : all) {
        char first;
        if (!client->closed && recv(client->socket.get(), &first, 1, MSG_PEEK) == 0) {
          client->readable = true;
          Exchange(*client, served, now);
        }
        SendQueued(all);
      }
      LetGo(all);
    }
    if (all.size() >= settings.clients) continue;  // refused: closed at once
    auto client = std::make_unique<Client>();
    client->event.reset(WSACreateEvent());
    // The accepted socket has the listener's events until it is given its own.
    if (!client->event || WSAEventSelect(socket.get(), client->event.get(), FD_READ | FD_WRITE | FD_CLOSE) != 0) {
      continue;
    }
    BOOL noDelay = TRUE;
    setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    int sendBuffer = kSendBufferBytes;
    setsockopt(socket.get(), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBuffer), sizeof(sendBuffer));
    client->socket = std::move(socket);
    client->readable = true;  // it may have written before its events were its own
    client->lastTaken = now;
    all.push_back(std::move(client));
  }
}

void LircServer::Shared::Answer(Client& client, const LircRemote& remote) {
  while (!client.lines.empty() && Unsent(client) < kAnswerWindow) {
    client.pending += AnswerLircCommand(client.lines.front(), remote, version);
    client.lines.pop_front();
  }
}

// Answers, sends, and reads more only once every answer has gone: a client that writes faster
// than it reads is held back by its own unread answers.
void LircServer::Shared::Exchange(Client& client, const LircRemote& remote, ULONGLONG now) {
  char buffer[kReadChunk];
  for (int rounds = 0; rounds < kRoundsPerWake; ++rounds) {
    Answer(client, remote);
    Flush(client, now);
    // The rest once the system takes more, which it reports.
    if (client.drop || Unsent(client) > 0) return;
    if (!client.lines.empty()) continue;
    if (!client.readable || client.closed) return;
    const int got = recv(client.socket.get(), buffer, sizeof(buffer), 0);
    if (got == 0) {
      client.closed = true;
      client.readable = false;
      continue;  // its last lines are still answered
    }
    if (got < 0) {
      client.readable = false;
      if (WSAGetLastError() != WSAEWOULDBLOCK) client.drop = true;
      return;
    }
    std::vector<std::string> lines;
    if (!client.reader.Feed(std::string_view(buffer, static_cast<size_t>(got)), &lines)) {
      client.drop = true;
      return;
    }
    if (!client.reader.Unfinished()) {
      client.lineSince = 0;
    } else if (!lines.empty() || client.lineSince == 0) {
      client.lineSince = now;
    }
    for (std::string& line : lines) client.lines.push_back(std::move(line));
  }
}

void LircServer::Shared::Flush(Client& client, ULONGLONG now) {
  while (!client.drop && client.sent < client.pending.size()) {
    const size_t left = client.pending.size() - client.sent;
    const int chunk = static_cast<int>(left < 0x10000 ? left : 0x10000);
    int put = send(client.socket.get(), client.pending.data() + client.sent, chunk, 0);
    if (put < 0) {
      if (WSAGetLastError() != WSAEWOULDBLOCK) client.drop = true;
      break;
    }
    client.sent += static_cast<size_t>(put);
    client.lastTaken = now;
  }
  if (client.sent == client.pending.size()) {
    client.pending.clear();
    client.sent = 0;
  } else if (client.sent > client.pending.size() / 2) {
    client.pending.erase(0, client.sent);
    client.sent = 0;
  }
  if (Unsent(client) > kMaxLircPendingBytes) client.drop = true;
}

ULONGLONG LircServer::Shared::NextDeadline(const Client& client) const {
  ULONGLONG next = ~0ull;
  if (client.lineSince != 0) next = client.lineSince + settings.patienceMs;
  if (Unsent(client) > 0 && client.lastTaken + settings.patienceMs < next) next = client.lastTaken + settings.patienceMs;
  return next;
}

bool LircServer::Shared::Overdue(const Client& client, ULONGLONG now) const { return NextDeadline(client) <= now; }

void LircServer::Shared::Serve() {
  std::vector<std::unique_ptr<Client>> all;
  std::vector<WSAEVENT> events;
  ULONGLONG retryAt = GetTickCount64() + settings.retryMs;
  bool moreToAccept = false;
  for (;;) {
    const bool listening = static_cast<bool>(listener);
    events.assign({wake.get()});
    if (listening) events.push_back(listenerEvent.get());
    const size_t firstClient = events.size();
    for (const auto& client : all) events.push_back(client->event.get());
    ULONGLONG now = GetTickCount64();
    ULONGLONG until = !listening ? retryAt : moreToAccept ? now : now + kIdleWakeMs;
    for (const auto& client : all) until = std::min(until, Busy(*client) ? now : NextDeadline(*client));
    const DWORD timeout = until > now ? static_cast<DWORD>(until - now) : 0;
    WSAWaitForMultipleEvents(static_cast<DWORD>(events.size()), events.data(), FALSE, timeout, FALSE);

    // The key lines first, before anything a client did; the last ones go out before the end.
    if (SendQueued(all, true)) break;
    now = GetTickCount64();

    // What the clients did: only the ones whose events are set are asked.
    for (size_t from = firstClient; from < events.size();) {
      const DWORD set = WSAWaitForMultipleEvents(static_cast<DWORD>(events.size() - from), events.data() + from,
                                                 FALSE, 0, FALSE);
      if (set >= WSA_WAIT_EVENT_0 + events.size() - from) break;
      const size_t index = from + (set - WSA_WAIT_EVENT_0);
      Client& client = *all[index - firstClient];
      WSANETWORKEVENTS happened = {};
      if (WSAEnumNetworkEvents(client.socket.get(), client.event.get(), &happened) != 0) {
        client.drop = true;
      } else if (happened.lNetworkEvents & (FD_READ | FD_CLOSE)) {
        // A close may come with the last lines, which are still answered.
        client.readable = true;
      }
      from = index + 1;
    }
    for (const auto& client : all) {
      if (!client->drop && (Busy(*client) || Unsent(*client) > 0)) {
        Exchange(*client, served, now);
      }
      if (!client->drop && Overdue(*client, now)) client->drop = true;
    }
    // Closes before new connections, so that a place freed in this wake can be taken in it.
    LetGo(all);
    if (listening) {
      // Every wake, whether or not the system reported a connection.
      WSANETWORKEVENTS happened = {};
      WSAEnumNetworkEvents(listener.get(), listenerEvent.get(), &happened);
      moreToAccept = Accept(all, now);
    } else if (now >= retryAt) {
      std::string error;
      const Listened listened = Listen(&error);
      if (listened == Listened::kYes) {
        std::lock_guard<std::mutex> lock(mutex);
        problem.clear();
        serving.store(true);
      } else {
        // Another failure than the address in use is kept too, and the address tried again.
        if (listened == Listened::kFailed) {
          std::lock_guard<std::mutex> lock(mutex);
          problem = error;
        }
        retryAt = now + settings.retryMs;
      }
    }
    clients.store(static_cast<unsigned>(all.size()));
  }
  for (const auto& client : all) {
    if (client->drop) {
      Abort(*client);
    } else {
      CloseCleanly(client->socket.get());
    }
  }
  all.clear();
  clients.store(0);
}

std::unique_ptr<LircServer> LircServer::Start(const LircListen& settings, LircRemote remote,
                                              std::string version, std::string* error) {
  auto shared = std::make_unique<Shared>();
  WSADATA data = {};
  if (int code = WSAStartup(MAKEWORD(2, 2), &data); code != 0) {
    *error = "cannot start Winsock: " + SystemErrorText(static_cast<DWORD>(code));
    return nullptr;
  }
  shared->started = true;
  shared->settings = settings;
  shared->port.store(settings.port);
  shared->settings.clients = std::clamp(settings.clients, 1u, kLircMaxClients);
  shared->version = std::move(version);
  shared->wake.reset(WSACreateEvent());
  shared->listenerEvent.reset(WSACreateEvent());
  if (!shared->wake || !shared->listenerEvent) {
    *error = "cannot make its events: " + SystemErrorText(static_cast<DWORD>(WSAGetLastError()));
    return nullptr;
  }
  const Shared::Listened listened = shared->Listen(error);
  if (listened == Shared::Listened::kFailed) return nullptr;
  if (listened == Shared::Listened::kInUse) {
    if (RckeysServes(settings.address, settings.port)) {
      *error = FormatAddress(settings.address, settings.port) + " is in use by the rckeys already running";
    }
    shared->problem = *error;
  } else {
    error->clear();
    shared->serving.store(true);
  }
  shared->served = std::move(remote);
  Shared* serving = shared.get();
  shared->thread = std::thread([serving] { serving->Serve(); });
  return std::unique_ptr<LircServer>(new LircServer(std::move(shared)));
}

LircServer::LircServer(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}

LircServer::~LircServer() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stop = true;
  }
  WSASetEvent(shared_->wake.get());
  shared_->thread.join();
}

void LircServer::Broadcast(std::string bytes) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queued += bytes;
  }
  WSASetEvent(shared_->wake.get());
}

void LircServer::Reload(LircRemote remote) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->reload = std::make_unique<LircRemote>(std::move(remote));
    shared_->queued += kLircSighupPacket;
  }
  WSASetEvent(shared_->wake.get());
}

unsigned LircServer::Clients() const { return shared_->clients.load(); }

bool LircServer::Serving() const { return shared_->serving.load(); }

std::string LircServer::Problem() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->problem;
}

uint16_t LircServer::Port() const { return shared_->port.load(); }
