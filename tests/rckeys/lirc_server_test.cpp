// SPDX-License-Identifier: MIT
// rckeys' LIRC server on Winsock under Wine, with clients of the test's own on 127.0.0.1: each
// broadcast to every client in order, answers on the asking client's connection alone, the
// reload's SIGHUP, and the bounds that keep one client from holding up the others or the keys:
// a client that does not read, one that pipelines, one over the limit, one whose line is too
// long or never ends; accepting after refusals and right after a close; a port in use waited
// for; clean closes at the end. (What the lines and answers say: lirc_test.cpp.)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lirc_client.h"
#include "lirc_server.h"

namespace {

LircRemote Remote() {
  LircRemote remote;
  remote.name = "quorlin";
  remote.buttons[0x0C] = "KEY_POWER";
  return remote;
}

class LircServerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(winsock_.Ok()); }

  std::unique_ptr<LircServer> Start(unsigned clients, LircRemote remote = Remote()) {
    LircListen listen;
    listen.clients = clients;
    return Start(listen, std::move(remote));
  }
  std::unique_ptr<LircServer> Start(const LircListen& listen, LircRemote remote = Remote()) {
    std::string error;
    std::unique_ptr<LircServer> server = LircServer::Start(listen, std::move(remote), "rckeys test", &error);
    EXPECT_NE(server, nullptr) << error;
    if (server) {
      EXPECT_NE(server->Port(), 0);
    }
    return server;
  }

  static bool ClientsAre(const LircServer& server, unsigned count) {
    return WaitFor([&] { return server.Clients() == count; });
  }

  Winsock winsock_;
};

TEST_F(LircServerTest, EveryClientGetsEachBroadcastInOrder) {
  auto server = Start(4);
  ASSERT_TRUE(server);
  std::vector<std::unique_ptr<TestClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<TestClient>(server->Port()));
    ASSERT_TRUE(clients.back()->Connected());
  }
  ASSERT_TRUE(ClientsAre(*server, 3));
  std::string all;
  for (int i = 0; i < 100; ++i) {
    std::string line = "000000000000000c " + std::to_string(i) + " KEY_POWER quorlin\n";
    server->Broadcast(line);
    all += line;
  }
  for (auto& client : clients) EXPECT_EQ(client->ReadUntil(all), all);
}

TEST_F(LircServerTest, AnAnswerGoesToTheAskingClientAloneAndTheReloadToAll) {
  auto server = Start(4);
  ASSERT_TRUE(server);
  TestClient asking(server->Port()), other(server->Port());
  ASSERT_TRUE(asking.Connected() && other.Connected());
  ASSERT_TRUE(ClientsAre(*server, 2));
  // Two lines in one piece, as a client may write them.
  ASSERT_TRUE(asking.Send("VERSION\nlist quorlin \n"));
  const std::string answers =
      "BEGIN\nVERSION\nSUCCESS\nDATA\n1\nrckeys test\nEND\n"
      "BEGIN\nlist quorlin \nSUCCESS\nDATA\n1\n000000000000000c KEY_POWER\nEND\n";
  EXPECT_EQ(asking.ReadUntil(answers), answers);

  LircRemote renamed = Remote();
  renamed.buttons[0x0C] = "KEY_SLEEP";
  server->Reload(renamed);
  const std::string sighup = "BEGIN\nSIGHUP\nEND\n";
  // The other client got no answer before the reload.
  EXPECT_EQ(other.ReadUntil(sighup), sighup);
  EXPECT_EQ(asking.ReadUntil(sighup), sighup);
  ASSERT_TRUE(asking.Send("LIST quorlin\n"));
  const std::string listed = "BEGIN\nLIST quorlin\nSUCCESS\nDATA\n1\n000000000000000c KEY_SLEEP\nEND\n";
  EXPECT_EQ(asking.ReadUntil(listed), listed);
}

TEST_F(LircServerTest, AClientThatClosesItsSideStillGetsItsAnswer) {
  auto server = Start(2);
  ASSERT_TRUE(server);
  TestClient client(server->Port());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.Send("LIST\n"));
  client.EndSending();
  std::string text;
  EXPECT_TRUE(client.ReadToEnd(&text));
  EXPECT_EQ(text, "BEGIN\nLIST\nSUCCESS\nDATA\n1\nquorlin\nEND\n");
  EXPECT_TRUE(ClientsAre(*server, 0));
}

TEST_F(LircServerTest, ALineOver256BytesEndsThatClientAlone) {
  auto server = Start(4);
  ASSERT_TRUE(server);
  TestClient longLine(server->Port()), other(server->Port());
  ASSERT_TRUE(longLine.Connected() && other.Connected());
  ASSERT_TRUE(ClientsAre(*server, 2));
  ASSERT_TRUE(longLine.Send(std::string(256, 'x')));
  ASSERT_TRUE(longLine.Send("x"));
  std::string text;
  EXPECT_TRUE(longLine.ReadToEnd(&text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(ClientsAre(*server, 1));
  server->Broadcast("after\n");
  EXPECT_EQ(other.ReadUntil("after\n"), "after\n");
}

// A client that stops reading: once the system's buffers are full, its unsent lines pile up in
// the server until they pass the bound, and it is dropped; the others get every line.
TEST_F(LircServerTest, AClientThatDoesNotReadIsDroppedAndTheOthersGetEverything) {
  auto server = Start(4);
  ASSERT_TRUE(server);
  TestClient stalled(server->Port(), 4096), reader(server->Port());
  ASSERT_TRUE(stalled.Connected() && reader.Connected());
  ASSERT_TRUE(ClientsAre(*server, 2));
  constexpr int kLines = 40000;  // 1.9 MB, beyond the buffers on the way
  std::vector<std::string> pieces;  // 100 lines each
  std::string expected;
  for (int i = 0; i < kLines; ++i) {
    char line[64];
    std::snprintf(line, sizeof(line), "%016x 00 KEY_POWER quorlin %08d\n", i & 0xFF, i);
    if (i % 100 == 0) pieces.emplace_back();
    pieces.back() += line;
    expected += line;
  }
  // The reader keeps up, as a client that reads does: a piece at a time.
  size_t same = 0;
  for (const std::string& piece : pieces) {
    server->Broadcast(piece);
    if (reader.ReadUntil(piece) != piece) break;
    ++same;
  }
  EXPECT_EQ(same, pieces.size()) << "the reading client's lines differ";
  EXPECT_TRUE(ClientsAre(*server, 1)) << "the client that does not read was not dropped";
  // What reached it before the drop, then the end of the connection.
  std::string partial;
  EXPECT_TRUE(stalled.ReadToEnd(&partial));
  EXPECT_LT(partial.size(), expected.size());
  EXPECT_EQ(partial, expected.substr(0, partial.size()));
}

TEST_F(LircServerTest, TheClientLimitHoldsAndAFreedPlaceIsTakenAgain) {
  auto server = Start(2);
  ASSERT_TRUE(server);
  auto first = std::make_unique<TestClient>(server->Port());
  TestClient second(server->Port());
  ASSERT_TRUE(first->Connected() && second.Connected());
  ASSERT_TRUE(ClientsAre(*server, 2));
  TestClient refused(server->Port());
  std::string text;
  EXPECT_TRUE(refused.ReadToEnd(&text)) << "a client over the limit was kept";
  EXPECT_EQ(text, "");
  EXPECT_EQ(server->Clients(), 2u);

  first.reset();
  ASSERT_TRUE(ClientsAre(*server, 1));
  TestClient third(server->Port());
  ASSERT_TRUE(third.Connected());
  ASSERT_TRUE(ClientsAre(*server, 2));
  server->Broadcast("line\n");
  EXPECT_EQ(third.ReadUntil("line\n"), "line\n");
  EXPECT_EQ(second.ReadUntil("line\n"), "line\n");
}

// A plain listener that takes the port with exclusive use and never answers.
class PortHolder {
 public:
  PortHolder() {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL exclusive = TRUE;
    setsockopt(socket_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof(exclusive));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    listen(socket_, 4);
    int length = sizeof(address);
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~PortHolder() { Free(); }
  uint16_t Port() const { return port_; }
  void Free() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  uint16_t port_ = 0;
};

bool AnswersVersion(TestClient& client, const std::string& version = "rckeys test") {
  const std::string answer = "BEGIN\nVERSION\nSUCCESS\nDATA\n1\n" + version + "\nEND\n";
  return client.Connected() && client.Send("VERSION\n") && client.ReadUntil(answer) == answer;
}

// Who has the port is named: an rckeys answers VERSION as one. The second server waits, and
// serves once the port is free.
TEST_F(LircServerTest, APortInUseIsNamedAndServedOnceItIsFree) {
  PortHolder holder;
  ASSERT_NE(holder.Port(), 0);
  LircListen taken;
  taken.port = holder.Port();
  taken.clients = 4;
  std::string error;
  std::unique_ptr<LircServer> waiting = LircServer::Start(taken, Remote(), "rckeys second", &error);
  ASSERT_NE(waiting, nullptr);
  const std::string where = "127.0.0.1:" + std::to_string(holder.Port());
  EXPECT_EQ(error, where + " is in use by another program");
  EXPECT_FALSE(waiting->Serving());
  EXPECT_EQ(waiting->Problem(), error);

  holder.Free();
  EXPECT_TRUE(WaitFor([&] { return waiting->Serving(); })) << "the freed port was not taken";
  EXPECT_EQ(waiting->Problem(), "");
  TestClient client(taken.port);
  EXPECT_TRUE(AnswersVersion(client, "rckeys second"));

  // A third, beside an rckeys.
  std::unique_ptr<LircServer> third = LircServer::Start(taken, Remote(), "rckeys third", &error);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(error, where + " is in use by the rckeys already running");
  EXPECT_FALSE(third->Serving());
}

TEST_F(LircServerTest, AnAddressOfAnotherComputerIsNamed) {
  LircListen elsewhere;
  elsewhere.address = {203, 0, 113, 7};  // TEST-NET-3, on no interface here
  std::string error;
  EXPECT_EQ(LircServer::Start(elsewhere, Remote(), "v", &error), nullptr);
  EXPECT_EQ(error, "203.0.113.7 is not an address of this computer");
}

// Whatever a client left, it sees the end of the stream, not a reset: nothing, an answer it
// has not read, an unfinished line, bytes the server has not read.
TEST_F(LircServerTest, StoppingClosesEveryConnectionCleanly) {
  auto server = Start(4);
  ASSERT_TRUE(server);
  TestClient quiet(server->Port()), answered(server->Port()), unfinished(server->Port()), unread(server->Port());
  ASSERT_TRUE(quiet.Connected() && answered.Connected() && unfinished.Connected() && unread.Connected());
  ASSERT_TRUE(ClientsAre(*server, 4));
  ASSERT_TRUE(answered.Send("VERSION\n"));
  ASSERT_TRUE(unfinished.Send("VERS"));
  // The server reads the answered client's line; the other's bytes may still be on the way.
  ASSERT_TRUE(WaitFor([&] {
    u_long waiting = 0;
    return ioctlsocket(answered.Socket(), FIONREAD, &waiting) == 0 && waiting > 0;
  }));
  ASSERT_TRUE(unread.Send("LIST\n"));
  server->Broadcast("last\n");
  server.reset();
  struct Case {
    const char* name;
    TestClient& client;
    std::string expected;
  } cases[] = {
      {"quiet", quiet, "last\n"},
      {"answered", answered, "BEGIN\nVERSION\nSUCCESS\nDATA\n1\nrckeys test\nEND\nlast\n"},
      {"unfinished", unfinished, "last\n"},
  };
  for (Case& one : cases) {
    std::string text;
    EXPECT_TRUE(one.client.ReadToEnd(&text)) << one.name;
    EXPECT_TRUE(one.client.EndedCleanly()) << one.name << ": reset";
    EXPECT_EQ(text, one.expected) << one.name;
  }
  std::string text;
  EXPECT_TRUE(unread.ReadToEnd(&text));
  EXPECT_TRUE(unread.EndedCleanly()) << "unread: reset";
}

// Refusals over the limit must not stop the accepting: each round fills the places, has a dozen
// more refused, closes everything and then connects a new client, which is served.
TEST_F(LircServerTest, AfterRefusalsANewClientIsServedEveryRound) {
  auto server = Start(4);
  ASSERT_TRUE(server);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<TestClient>> all;
    for (int i = 0; i < 4 + 12; ++i) {
      all.push_back(std::make_unique<TestClient>(server->Port()));
      ASSERT_TRUE(all.back()->Connected());
      if (i == 3) {
        ASSERT_TRUE(ClientsAre(*server, 4));
      }
    }
    for (size_t i = 4; i < all.size(); ++i) {
      ASSERT_TRUE(all[i]->ReadToEnd()) << "a client over the limit was kept";
    }
    all.clear();
    ASSERT_TRUE(ClientsAre(*server, 0));
    TestClient fresh(server->Port());
    ASSERT_TRUE(AnswersVersion(fresh)) << "the new client was not served";
  }
}

// At the limit, a client that connects right after another closes takes its place.
TEST_F(LircServerTest, AReconnectAtTheLimitRightAfterACloseIsServed) {
  auto server = Start(2);
  ASSERT_TRUE(server);
  TestClient stays(server->Port());
  auto leaving = std::make_unique<TestClient>(server->Port());
  ASSERT_TRUE(stays.Connected() && leaving->Connected());
  ASSERT_TRUE(ClientsAre(*server, 2));
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    leaving->Close();
    leaving = std::make_unique<TestClient>(server->Port());
    ASSERT_TRUE(AnswersVersion(*leaving)) << "the reconnect was refused";
    ASSERT_TRUE(ClientsAre(*server, 2));
  }
}

constexpr int kPipelined = 100000;

std::string Versions(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "VERSION\n";
  return text;
}

// A client that writes 100,000 commands in one write while it reads gets every answer in order.
TEST_F(LircServerTest, APipeliningClientThatReadsGetsEveryAnswerInOrder) {
  auto server = Start(2);
  ASSERT_TRUE(server);
  TestClient client(server->Port());
  ASSERT_TRUE(client.Connected());
  bool written = false;
  std::thread writer([&] { written = client.Send(Versions(kPipelined)); });
  std::string expected;
  for (int i = 0; i < kPipelined; ++i) expected += "BEGIN\nVERSION\nSUCCESS\nDATA\n1\nrckeys test\nEND\n";
  const std::string got = client.ReadUntil(expected);
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the answers differ from the " << got.size() / 45 << "th on";
  EXPECT_EQ(server->Clients(), 1u);
}

// One that writes them and reads nothing is dropped, while another is served.
TEST_F(LircServerTest, APipeliningClientThatDoesNotReadIsDroppedAndTheOthersAreServed) {
  LircListen listen;
  listen.clients = 2;
  listen.patienceMs = 500;
  auto server = Start(listen);
  ASSERT_TRUE(server);
  TestClient stalled(server->Port(), 4096), other(server->Port());
  ASSERT_TRUE(stalled.Connected() && other.Connected());
  ASSERT_TRUE(ClientsAre(*server, 2));
  std::thread writer([&] { stalled.Send(Versions(kPipelined)); });
  EXPECT_TRUE(AnswersVersion(other)) << "the other client waited for the one that does not read";
  EXPECT_TRUE(ClientsAre(*server, 1)) << "the client that does not read was not dropped";
  writer.join();
  EXPECT_TRUE(AnswersVersion(other));
}

// A line left unfinished ends its connection after the patience; a client that only listens
// stays, however long it is quiet.
TEST_F(LircServerTest, AnUnfinishedLineTimesOutAndAListenerStays) {
  LircListen listen;
  listen.clients = 3;
  listen.patienceMs = 300;
  auto server = Start(listen);
  ASSERT_TRUE(server);
  TestClient listener(server->Port());
  ASSERT_TRUE(listener.Connected());
  ASSERT_TRUE(ClientsAre(*server, 1));
  TestClient unfinished(server->Port());
  ASSERT_TRUE(unfinished.Connected());
  const ULONGLONG sent = GetTickCount64();
  ASSERT_TRUE(unfinished.Send("VERS"));
  std::string text;
  EXPECT_TRUE(unfinished.ReadToEnd(&text)) << "the unfinished line was kept";
  EXPECT_GE(GetTickCount64() - sent, 300u);
  EXPECT_EQ(text, "");
  // The listener has been quiet for longer than that.
  EXPECT_TRUE(ClientsAre(*server, 1));
  server->Broadcast("000000000000000c 00 KEY_POWER quorlin\n");
  EXPECT_EQ(listener.ReadUntil("quorlin\n"), "000000000000000c 00 KEY_POWER quorlin\n");
  // Lines that each end are no unfinished line, however slowly they come.
  TestClient slow(server->Port());
  ASSERT_TRUE(slow.Connected());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AnswersVersion(slow));
}

}  // namespace
