// SPDX-License-Identifier: MIT
#include "lirc_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstring>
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
// Reads per wake from one client, so that one that floods the server cannot starve the others.
constexpr int kReadsPerWake = 16;

struct Client {
  unique_socket socket;
  unique_wsaevent event;
  LircLineReader reader;
  std::string pending;
  size_t sent = 0;
  bool drop = false;    // ended at once: a fault, a line too long, or too much unsent
  bool closed = false;  // the client closed its side: what it is owed goes, then the socket closes
};

size_t Unsent(const Client& client) { return client.pending.size() - client.sent; }

// Ends a dropped client's connection at once, with whatever it did not take.
void Abort(Client& client) {
  LINGER linger = {1, 0};
  setsockopt(client.socket.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof(linger));
  client.socket.reset();
}

}  // namespace

struct LircServer::Shared {
  bool started = false;  // WSAStartup succeeded
  unique_socket listener;
  unique_wsaevent listenerEvent;
  unique_wsaevent wake;
  unsigned limit = 1;
  uint16_t port = 0;
  std::string version;
  std::atomic<unsigned> clients{0};

  std::mutex mutex;  // guards what the other threads hand the server's thread
  bool stop = false;
  std::string queued;
  std::unique_ptr<LircRemote> reload;

  std::thread thread;

  ~Shared() {
    listener.reset();
    listenerEvent.reset();
    wake.reset();
    if (started) WSACleanup();
  }

  void Serve(LircRemote remote);
  void Accept(std::vector<std::unique_ptr<Client>>& all);
  void Read(Client& client, const LircRemote& remote);
  void Flush(Client& client);
};

void LircServer::Shared::Accept(std::vector<std::unique_ptr<Client>>& all) {
  for (;;) {
    unique_socket socket(accept(listener.get(), nullptr, nullptr));
    if (!socket) return;
    if (all.size() >= limit) continue;  // refused: closed at once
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
    all.push_back(std::move(client));
  }
}

void LircServer::Shared::Read(Client& client, const LircRemote& remote) {
  char buffer[kReadChunk];
  for (int reads = 0; reads < kReadsPerWake && !client.drop; ++reads) {
    int got = recv(client.socket.get(), buffer, sizeof(buffer), 0);
    if (got == 0) {
      client.closed = true;
      return;
    }
    if (got < 0) {
      if (WSAGetLastError() != WSAEWOULDBLOCK) client.drop = true;
      return;
    }
    std::vector<std::string> lines;
    if (!client.reader.Feed(std::string_view(buffer, static_cast<size_t>(got)), &lines)) client.drop = true;
    for (const std::string& line : lines) {
      if (Unsent(client) > kMaxLircPendingBytes) {
        client.drop = true;
        break;
      }
      client.pending += AnswerLircCommand(line, remote, version);
    }
  }
}

void LircServer::Shared::Flush(Client& client) {
  while (!client.drop && client.sent < client.pending.size()) {
    const size_t left = client.pending.size() - client.sent;
    const int chunk = static_cast<int>(left < 0x10000 ? left : 0x10000);
    int put = send(client.socket.get(), client.pending.data() + client.sent, chunk, 0);
    if (put < 0) {
      if (WSAGetLastError() != WSAEWOULDBLOCK) client.drop = true;
      break;
    }
    client.sent += static_cast<size_t>(put);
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

void LircServer::Shared::Serve(LircRemote remote) {
  std::vector<std::unique_ptr<Client>> all;
  std::vector<WSAEVENT> events;
  for (;;) {
    events.assign({wake.get(), listenerEvent.get()});
    for (const auto& client : all) events.push_back(client->event.get());
    WSAWaitForMultipleEvents(static_cast<DWORD>(events.size()), events.data(), FALSE, WSA_INFINITE, FALSE);

    std::string broadcast;
    std::unique_ptr<LircRemote> reloaded;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stop) break;
      WSAResetEvent(wake.get());
      broadcast.swap(queued);
      reloaded.swap(reload);
    }
    if (reloaded) remote = std::move(*reloaded);

    WSANETWORKEVENTS happened = {};
    if (WSAEnumNetworkEvents(listener.get(), listenerEvent.get(), &happened) == 0 &&
        (happened.lNetworkEvents & FD_ACCEPT)) {
      Accept(all);
    }
    for (const auto& client : all) {
      happened = {};
      if (WSAEnumNetworkEvents(client->socket.get(), client->event.get(), &happened) != 0) {
        client->drop = true;
        continue;
      }
      // A close may come with the last lines, which are still answered.
      if (happened.lNetworkEvents & (FD_READ | FD_CLOSE)) Read(*client, remote);
      if (happened.lNetworkEvents & FD_CLOSE) client->closed = true;
    }
    for (const auto& client : all) {
      if (!client->closed) client->pending += broadcast;
      Flush(*client);
      if (client->drop) Abort(*client);
    }
    // A client that closed its side is let go once it has its answers, or at the bound.
    std::erase_if(all, [](const std::unique_ptr<Client>& client) {
      return client->drop || (client->closed && Unsent(*client) == 0);
    });
    clients.store(static_cast<unsigned>(all.size()));
  }
  for (const auto& client : all) Abort(*client);
  clients.store(0);
}

std::unique_ptr<LircServer> LircServer::Start(const LircListen& settings, LircRemote remote,
                                              std::string version, std::string* error) {
  auto shared = std::make_unique<Shared>();
  const std::string where = FormatAddress(settings.address, settings.port);
  auto fail = [&](const std::string& why, int code) -> std::unique_ptr<LircServer> {
    *error = why;
    if (code != 0) *error += ": " + SystemErrorText(static_cast<DWORD>(code));
    return nullptr;
  };
  WSADATA data = {};
  if (int code = WSAStartup(MAKEWORD(2, 2), &data); code != 0) return fail("cannot start Winsock", code);
  shared->started = true;
  shared->limit = settings.clients < 1 ? 1 : settings.clients > kLircMaxClients ? kLircMaxClients : settings.clients;
  shared->version = std::move(version);
  shared->wake.reset(WSACreateEvent());
  shared->listenerEvent.reset(WSACreateEvent());
  if (!shared->wake || !shared->listenerEvent) return fail("cannot make its events", WSAGetLastError());
  // Overlapped, as socket() makes them, and the accepted sockets with it: on a socket without it,
  // Wine 10 holds a non-blocking send that the system takes only in part until the rest has
  // gone, so one client that does not read would hold up the others.
  shared->listener.reset(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  // Before Windows 7 SP1 the flag is unknown; rckeys starts its programs without inheritance.
  if (!shared->listener && WSAGetLastError() == WSAEINVAL) {
    shared->listener.reset(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED));
  }
  if (!shared->listener) return fail("cannot make a socket", WSAGetLastError());
  // No other socket may take or share the address while this one has it.
  BOOL exclusive = TRUE;
  if (setsockopt(shared->listener.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof(exclusive)) != 0) {
    return fail("cannot have " + where + " for itself alone", WSAGetLastError());
  }
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(settings.port);
  std::memcpy(&address.sin_addr, settings.address.data(), 4);
  if (bind(shared->listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    const int code = WSAGetLastError();
    if (code == WSAEADDRINUSE || code == WSAEACCES) return fail(where + " is in use by another program", 0);
    if (code == WSAEADDRNOTAVAIL) {
      return fail(where.substr(0, where.find(':')) + " is not an address of this computer", 0);
    }
    return fail("cannot listen on " + where, code);
  }
  if (listen(shared->listener.get(), SOMAXCONN) != 0) return fail("cannot listen on " + where, WSAGetLastError());
  int length = sizeof(address);
  if (getsockname(shared->listener.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    shared->port = ntohs(address.sin_port);
  }
  if (WSAEventSelect(shared->listener.get(), shared->listenerEvent.get(), FD_ACCEPT) != 0) {
    return fail("cannot wait for clients", WSAGetLastError());
  }
  Shared* serving = shared.get();
  shared->thread = std::thread([serving, served = std::move(remote)]() mutable { serving->Serve(std::move(served)); });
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

uint16_t LircServer::Port() const { return shared_->port; }
