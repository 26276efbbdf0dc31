// SPDX-License-Identifier: MIT
// What rckeys' LIRC tests share: Winsock started, and a plain blocking client of the test's own
// on 127.0.0.1 with a receive time limit.
#ifndef QUORLIN_TESTS_RCKEYS_LIRC_CLIENT_H
#define QUORLIN_TESTS_RCKEYS_LIRC_CLIENT_H

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>

inline constexpr DWORD kWaitMs = 10000;

// Whether done came true within timeoutMs, asked every 5 ms.
inline bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs = kWaitMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    Sleep(5);
  }
  return true;
}

// Winsock for the test's own sockets, for the object's lifetime.
class Winsock {
 public:
  Winsock() {
    WSADATA data;
    ok_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~Winsock() {
    if (ok_) WSACleanup();
  }
  bool Ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// A client of the test's own: blocking, with a receive time limit.
class TestClient {
 public:
  // receiveBuffer 0: the system's.
  explicit TestClient(uint16_t port, int receiveBuffer = 0) {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) return;
    if (receiveBuffer != 0) {
      setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer), sizeof(receiveBuffer));
    }
    DWORD limit = kWaitMs;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof(limit));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~TestClient() { Close(); }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool Connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    return send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
  }
  void EndSending() { shutdown(socket_, SD_SEND); }
  // Reads until the text read ends with ending, the connection ends, or the time limit.
  std::string ReadUntil(const std::string& ending) {
    while (!Ends(ending)) {
      char buffer[4096];
      int got = recv(socket_, buffer, sizeof(buffer), 0);
      if (got <= 0) {
        ended_ = true;
        break;
      }
      read_.append(buffer, static_cast<size_t>(got));
    }
    std::string text;
    text.swap(read_);
    return text;
  }
  // Reads whatever comes until the server ends the connection, cleanly or with a reset; false
  // at the time limit.
  bool ReadToEnd(std::string* text = nullptr) {
    for (;;) {
      char buffer[65536];
      int got = recv(socket_, buffer, sizeof(buffer), 0);
      if (got == 0) {
        endedCleanly_ = true;
        break;
      }
      if (got < 0) {
        if (WSAGetLastError() == WSAETIMEDOUT) return false;
        break;
      }
      if (text != nullptr) text->append(buffer, static_cast<size_t>(got));
    }
    return true;
  }
  bool Ended() const { return ended_; }
  // ReadToEnd met the end of the stream rather than a reset.
  bool EndedCleanly() const { return endedCleanly_; }
  SOCKET Socket() const { return socket_; }
  void Close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

 private:
  bool Ends(const std::string& ending) const {
    return read_.size() >= ending.size() && read_.compare(read_.size() - ending.size(), ending.size(), ending) == 0;
  }

  SOCKET socket_ = INVALID_SOCKET;
  bool connected_ = false;
  bool ended_ = false;
  bool endedCleanly_ = false;
  std::string read_;
};

#endif
