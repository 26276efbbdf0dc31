// SPDX-License-Identifier: MIT
// rckeys' LIRC server on Winsock under Wine, with clients of the test's own on 127.0.0.1: each
// broadcast to every client in order, answers on the asking client's connection alone, the
// reload's SIGHUP, and the bounds that keep one client from holding up the others or the keys:
// a client that does not read, one over the limit, one whose line is too long. (What the lines
// and answers say: lirc_test.cpp.)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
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

TEST_F(LircServerTest, ASecondServerOnThePortIsToldItIsInUse) {
  auto server = Start(2);
  ASSERT_TRUE(server);
  LircListen same;
  same.port = server->Port();
  std::string error;
  EXPECT_EQ(LircServer::Start(same, Remote(), "v", &error), nullptr);
  EXPECT_EQ(error, "127.0.0.1:" + std::to_string(server->Port()) + " is in use by another program");
}

TEST_F(LircServerTest, AnAddressOfAnotherComputerIsNamed) {
  LircListen elsewhere;
  elsewhere.address = {203, 0, 113, 7};  // TEST-NET-3, on no interface here
  std::string error;
  EXPECT_EQ(LircServer::Start(elsewhere, Remote(), "v", &error), nullptr);
  EXPECT_EQ(error, "203.0.113.7 is not an address of this computer");
}

TEST_F(LircServerTest, StoppingEndsEveryConnection) {
  auto server = Start(2);
  ASSERT_TRUE(server);
  TestClient client(server->Port());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(ClientsAre(*server, 1));
  server.reset();
  EXPECT_TRUE(client.ReadToEnd());
}

}  // namespace
