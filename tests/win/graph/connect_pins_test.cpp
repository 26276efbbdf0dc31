// SPDX-License-Identifier: MIT
// Pairing a free output pin of the receiver with a free input pin of the dump filter.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "graph_fixture.h"

namespace {

// Gives the receiver and the dump filter pin layouts from a table, and checks which pairs the
// build asks the graph to connect, in which order, and what Open returns. The expected search is
// nested: for a free receiver output the free dump inputs are tried in turn, then the next output,
// until the graph accepts a pair. Each case replaces the pins, sets the pairs to be refused,
// opens, compares the calls and closes. Pins that start out connected get their peers from a
// filter outside the graph, which is checked for leftover references as well.
struct PinSetup {
  PIN_DIRECTION direction;
  bool connected = false;
  HRESULT queryPinInfo = S_OK;
  // ConnectedTo's answer while not connected.
  HRESULT unconnected = VFW_E_NOT_CONNECTED;
};

constexpr PinSetup kOut{PINDIR_OUTPUT};
constexpr PinSetup kIn{PINDIR_INPUT};
constexpr PinSetup kConnectedOut{PINDIR_OUTPUT, true};
constexpr PinSetup kConnectedIn{PINDIR_INPUT, true};

using PinPair = std::pair<int, int>;  // (receiver pin, dump pin), by enumeration position

struct PairingCase {
  const char* name;
  std::vector<PinSetup> receiverPins;
  std::vector<PinSetup> dumpPins;
  std::vector<PinPair> refusedPairs;  // the graph cannot connect these
  // The outcome of the pairing alone; S_OK means that a pair was connected, after which Open goes
  // on to Run.
  HRESULT expected;
  // Every Connect call in order, the refused ones included.
  std::vector<PinPair> connectCalls;
};

// The two sides are not judged alike. A receiver pin without peer is free even if ConnectedTo
// answers E_UNEXPECTED, while a dump pin with that answer is skipped. A receiver pin whose info
// fails ends the pairing with that code; a dump pin whose info fails is passed over. When the
// graph refuses {0, 0} and a second input exists, the calls are {0, 0} and then {0, 1}.
const std::vector<PairingCase> kPairingCases = {
    {"OneOutputToOneInput", {kOut}, {kIn}, {}, S_OK, {{0, 0}}},
    {"StopsAtTheFirstConnection", {kOut, kOut}, {kIn, kIn}, {}, S_OK, {{0, 0}}},
    {"OnlyOutputAlreadyConnected", {kConnectedOut}, {kIn}, {}, E_FAIL, {}},
    {"SkipsConnectedOutput", {kConnectedOut, kOut}, {kIn}, {}, S_OK, {{1, 0}}},
    {"SkipsReceiverInput", {kIn, kOut}, {kIn}, {}, S_OK, {{1, 0}}},
    {"ReceiverPinAnsweringAnErrorWithoutPeerIsFree",
     {{PINDIR_OUTPUT, false, S_OK, E_UNEXPECTED}}, {kIn}, {}, S_OK, {{0, 0}}},
    {"SkipsDumpOutputAndConnectedInput", {kOut}, {kOut, kConnectedIn, kIn}, {}, S_OK, {{0, 2}}},
    {"DumpPinAnsweringOkWithoutPeerIsFree", {kOut}, {{PINDIR_INPUT, false, S_OK, S_OK}}, {}, S_OK,
     {{0, 0}}},
    {"SkipsDumpPinAnsweringAnotherError", {kOut}, {{PINDIR_INPUT, false, S_OK, E_UNEXPECTED}, kIn},
     {}, S_OK, {{0, 1}}},
    {"SkipsDumpPinWithoutInfo", {kOut}, {{PINDIR_INPUT, false, E_UNEXPECTED}, kIn}, {}, S_OK, {{0, 1}}},
    {"TriesTheNextInputWhenTheGraphRefuses", {kOut}, {kIn, kIn}, {{0, 0}}, S_OK, {{0, 0}, {0, 1}}},
    {"TriesTheNextOutputWhenNoInputTakesIt", {kOut, kOut}, {kIn}, {{0, 0}}, S_OK, {{0, 0}, {1, 0}}},
    {"NoPairConnects", {kOut, kOut}, {kIn, kIn}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, E_FAIL,
     {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
    {"ReceiverWithoutPins", {}, {kIn}, {}, E_FAIL, {}},
    {"DumpWithoutInput", {kOut}, {kOut}, {}, E_FAIL, {}},
    {"ReceiverPinWithoutInfoEndsThePairing", {kConnectedOut, {PINDIR_OUTPUT, false, E_UNEXPECTED}, kOut},
     {kIn}, {}, E_UNEXPECTED, {}},
};

class PinPairingTest : public CaptureGraphTest, public ::testing::WithParamInterface<PairingCase> {
 protected:
  void Arrange(TestFilter& filter, const std::vector<PinSetup>& setups) {
    // Removes the pins the world starts with, so that pin positions equal positions in the table.
    filter.RemovePins();
    for (const PinSetup& setup : setups) {
      TestPin& pin = filter.AddPin(setup.direction);
      pin.queryPinInfoResult = setup.queryPinInfo;
      pin.unconnectedResult = setup.unconnected;
      if (setup.connected) {
        // Connected to a pin of a filter outside the graph.
        pin.peer = &outside.AddPin(setup.direction == PINDIR_INPUT ? PINDIR_OUTPUT : PINDIR_INPUT);
      }
    }
  }

  void TearDown() override {
    CaptureGraphTest::TearDown();
    // The world does not know this filter, so AllReleased cannot report a reference left on it or
    // its pins.
    EXPECT_TRUE(CaptureWorld::Released(outside));
    for (size_t i = 0; i < outside.PinCount(); ++i) EXPECT_TRUE(CaptureWorld::Released(outside.Pin(i)));
  }

  TestFilter outside{"outside"};
};

TEST_P(PinPairingTest, ConnectsTheFirstFreePairTheGraphAccepts) {
  const PairingCase& c = GetParam();
  Arrange(world.receiver, c.receiverPins);
  TestFilter& dump = world.Dump();
  Arrange(dump, c.dumpPins);
  // Filled only after both Arrange calls: they replace the pins, and addresses taken earlier would
  // belong to removed ones.
  std::vector<std::pair<IPin*, IPin*>> refused;
  for (const PinPair& pair : c.refusedPairs) {
    refused.emplace_back(&world.receiver.Pin(pair.first), &dump.Pin(pair.second));
  }
  // The pairs are captured by copy, so the function kept by the graph double does not refer to a
  // local of this test.
  world.Graph().connectResult = [refused](IPin* output, IPin* input) {
    for (const auto& pair : refused) {
      if (pair.first == output && pair.second == input) return VFW_E_CANNOT_CONNECT;
    }
    return S_OK;
  };

  // After a successful pairing Open returns what Run answers, so the double's own result is
  // expected instead of a fixed S_OK.
  const HRESULT expected = c.expected == S_OK ? world.Control().runResult : c.expected;
  EXPECT_EQ(expected, Open());

  std::vector<std::pair<IPin*, IPin*>> calls;
  for (const PinPair& pair : c.connectCalls) {
    calls.emplace_back(&world.receiver.Pin(pair.first), &dump.Pin(pair.second));
  }
  EXPECT_EQ(calls, world.Graph().connectCalls);
  EXPECT_EQ(c.expected == S_OK ? 1 : 0, world.Control().runCalls);
  EXPECT_TRUE(world.TransientsReleased());

  EXPECT_EQ(S_OK, Close());
  EXPECT_TRUE(world.AllReleased());
}

INSTANTIATE_TEST_SUITE_P(Graph, PinPairingTest, ::testing::ValuesIn(kPairingCases),
                         CaseName<PairingCase>);

}  // namespace
