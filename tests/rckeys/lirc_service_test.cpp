// SPDX-License-Identifier: MIT
// rckeys' LIRC service under Wine: the keymap's [lirc] and [buttons] at work, as rckeys'
// resident applies them on each read of the keymap and hands it each key. (The server's own
// bounds: lirc_server_test.cpp; the lines' and answers' text: lirc_test.cpp.)
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lirc_client.h"
#include "lirc_service.h"

namespace {

// A port free a moment ago.
uint16_t FreePort() {
  // Winsock must be running by now, which is why SetUp checks it first. The zeroed address leaves
  // the port at 0, so bind picks a free one and getsockname tells which.
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  int length = sizeof(address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  closesocket(probe);
  return ntohs(address.sin_port);
}

class LircServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(winsock_.Ok());
    config_.enabled = true;
    config_.port = FreePort();
    // Five seconds is far longer than the gap between two OnKey calls here, so a slow run does not
    // turn an expected repeat into a new press.
    config_.repeatMs = 5000;
    config_.buttons[0x0C] = "KEY_POWER";
    config_.buttons[0x0D] = "KEY_MUTE";
  }
  // A client's connect can succeed before the server has accepted it, so the tests wait for the
  // count before they send keys or read the status.
  bool ClientsAre(unsigned count) { return WaitFor([&] { return service_.Clients() == count; }); }
  std::string Where() const { return "127.0.0.1:" + std::to_string(config_.port); }

  // Declared before service_, so it is constructed first and destroyed last.
  Winsock winsock_;
  LircConfig config_;
  LircService service_;
};

TEST_F(LircServiceTest, OffByDefaultNothingIsServed) {
  LircConfig off;
  LircService::Applied applied = service_.Apply(&off);
  EXPECT_EQ(applied.problem, "");
  EXPECT_EQ(service_.Status(), "");
  EXPECT_EQ(service_.OnKey(0x0C), "");
}

TEST_F(LircServiceTest, NamedKeysGoOutWithTheirRepeatsOthersSendNothing) {
  LircService::Applied applied = service_.Apply(&config_);
  ASSERT_EQ(applied.problem, "");
  EXPECT_EQ(applied.opened, "");
  TestClient client(config_.port);
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(ClientsAre(1));
  EXPECT_EQ(service_.Status(), "LIRC " + Where() + ", 1 client");

  EXPECT_EQ(service_.OnKey(0x0C), "KEY_POWER");
  EXPECT_EQ(service_.OnKey(0x0C), "KEY_POWER");
  // A key without a name sends no line, yet it ends the run of 0x0C: the next 0x0C goes out with
  // repeat 00 instead of 02.
  EXPECT_EQ(service_.OnKey(0x99), "");
  EXPECT_EQ(service_.OnKey(0x0C), "KEY_POWER");
  EXPECT_EQ(service_.OnKey(0x0D), "KEY_MUTE");
  const std::string lines =
      "000000000000000c 00 KEY_POWER quorlin\n000000000000000c 01 KEY_POWER quorlin\n"
      "000000000000000c 00 KEY_POWER quorlin\n000000000000000d 00 KEY_MUTE quorlin\n";
  EXPECT_EQ(client.ReadUntil(lines), lines);
}

TEST_F(LircServiceTest, WhileTheKeymapHasProblemsNothingGoesOutAndTheFixSendsSighup) {
  ASSERT_EQ(service_.Apply(&config_).problem, "");
  TestClient client(config_.port);
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(ClientsAre(1));
  // A null config stands for a keymap with problems: keys get no name, but the server keeps
  // running and its client stays connected.
  service_.Apply(nullptr);
  EXPECT_EQ(service_.OnKey(0x0C), "");
  EXPECT_EQ(service_.Clients(), 1u);

  config_.buttons[0x0C] = "KEY_SLEEP";
  service_.Apply(&config_);
  EXPECT_EQ(service_.OnKey(0x0C), "KEY_SLEEP");
  // The text must start with the SIGHUP packet, so a line sent for the key pressed during the
  // problem would show up here.
  const std::string expected = "BEGIN\nSIGHUP\nEND\n000000000000000c 00 KEY_SLEEP quorlin\n";
  EXPECT_EQ(client.ReadUntil(expected), expected);
}

TEST_F(LircServiceTest, ANewPortStartsTheServerAgainAndDisablingStopsIt) {
  ASSERT_EQ(service_.Apply(&config_).problem, "");
  TestClient before(config_.port);
  ASSERT_TRUE(before.Connected());
  ASSERT_TRUE(ClientsAre(1));
  config_.port = FreePort();
  ASSERT_EQ(service_.Apply(&config_).problem, "");
  EXPECT_TRUE(before.ReadToEnd()) << "the old port's client was kept";
  EXPECT_TRUE(before.EndedCleanly()) << "the old port's client got a reset";
  TestClient after(config_.port);
  ASSERT_TRUE(after.Connected());
  ASSERT_TRUE(ClientsAre(1));
  EXPECT_EQ(service_.Status(), "LIRC " + Where() + ", 1 client");

  config_.enabled = false;
  service_.Apply(&config_);
  EXPECT_TRUE(after.ReadToEnd());
  EXPECT_TRUE(after.EndedCleanly()) << "disabling reset the client";
  EXPECT_EQ(service_.Status(), "");
  EXPECT_EQ(service_.OnKey(0x0C), "");
}

// A port that another rckeys serves is named so, and taken once that rckeys lets it go.
TEST_F(LircServiceTest, APortInUseIsToldShownAndTakenOnceFree) {
  auto first = std::make_unique<LircService>();
  ASSERT_EQ(first->Apply(&config_).problem, "");
  LircService::Applied applied = service_.Apply(&config_);
  EXPECT_EQ(applied.problem, "the LIRC server is off: " + Where() +
                                 " is in use by the rckeys already running; it tries again every 3 s, and the keys "
                                 "still do what the keymap says");
  EXPECT_EQ(service_.Status(), "LIRC off: " + Where() + " is in use by the rckeys already running");
  EXPECT_EQ(service_.OnKey(0x0C), "");
  service_.ClientsChanged();

  first.reset();
  EXPECT_TRUE(WaitFor([&] { return service_.Status() == "LIRC " + Where() + ", 0 clients"; }))
      << service_.Status();
  EXPECT_TRUE(service_.ClientsChanged()) << "the tip would not show that it serves now";
  TestClient client(config_.port);
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(ClientsAre(1));
  EXPECT_EQ(service_.OnKey(0x0C), "KEY_POWER");
  const std::string line = "000000000000000c 00 KEY_POWER quorlin\n";
  EXPECT_EQ(client.ReadUntil(line), line);
}

}  // namespace
