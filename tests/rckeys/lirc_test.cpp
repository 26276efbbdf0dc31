// SPDX-License-Identifier: MIT
// The LIRC server's protocol without Windows: button lines, command lines as LIRC's clients
// write them (irsend's forms among them), reply packets, repeat counts, client lines, and the
// keymap's [lirc] and [buttons] sections with their bad lines.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ini_index.h"
#include "lirc_config.h"
#include "lirc_namespace.h"
#include "lirc_protocol.h"
#include "lirc_repeat.h"

namespace {

// --- Button lines -----------------------------------------------------------------------------

struct ButtonLineCase {
  uint8_t key;
  uint8_t repeat;
  const char* button;
  const char* remote;
  const char* line;
};

// In the first row, key 0x0C is padded to sixteen lower-case hex digits and repeat 0 to two. The
// rows for 0x00 and 0xFF cover both ends of the key byte, and the third shows that the remote's
// name keeps its capitals.
const ButtonLineCase kButtonLines[] = {
    {0x0C, 0x00, "KEY_POWER", "quorlin", "000000000000000c 00 KEY_POWER quorlin\n"},
    {0x00, 0x01, "KEY_0", "quorlin", "0000000000000000 01 KEY_0 quorlin\n"},
    {0xFF, 0xFF, "KEY_OK", "Living-Room", "00000000000000ff ff KEY_OK Living-Room\n"},
    {0x20, 0x0A, "KEY_CHANNELUP", "r", "0000000000000020 0a KEY_CHANNELUP r\n"},
};

TEST(LircButtonLine, SixteenHexDigitsOfTheKeyTwoOfTheRepeatThenButtonAndRemote) {
  for (const ButtonLineCase& row : kButtonLines) {
    EXPECT_EQ(FormatButtonLine(row.key, row.repeat, row.button, row.remote), row.line) << row.line;
  }
}

// --- Command lines ----------------------------------------------------------------------------

struct CommandCase {
  const char* line;
  // The kind, then the command word as the client wrote it, then its arguments.
  LircCommand command;
};

// The kind is found in any case, while the word keeps the client's spelling. Spaces and tabs
// separate words however many there are, so irsend's empty arguments vanish: "list  " has no
// arguments at all. A trailing carriage return is dropped. The whole word has to match, so "LISTS"
// is unknown and not LIST, and an unknown command still keeps its arguments.
const CommandCase kCommands[] = {
    // irsend list "" "", list REMOTE "", list REMOTE BUTTON, as irsend writes them.
    {"list  ", {LircCommandKind::kList, "list", {}}},
    {"list quorlin ", {LircCommandKind::kList, "list", {"quorlin"}}},
    {"list quorlin KEY_POWER", {LircCommandKind::kList, "list", {"quorlin", "KEY_POWER"}}},
    {"send_once quorlin KEY_POWER", {LircCommandKind::kSendOnce, "send_once", {"quorlin", "KEY_POWER"}}},
    {"send_start quorlin KEY_1", {LircCommandKind::kSendStart, "send_start", {"quorlin", "KEY_1"}}},
    {"send_stop quorlin KEY_1", {LircCommandKind::kSendStop, "send_stop", {"quorlin", "KEY_1"}}},
    {"simulate 0000000000000001 00 KEY_1 quorlin",
     {LircCommandKind::kSimulate, "simulate", {"0000000000000001", "00", "KEY_1", "quorlin"}}},
    {"set_transmitters 1", {LircCommandKind::kSetTransmitters, "set_transmitters", {"1"}}},
    {"VERSION", {LircCommandKind::kVersion, "VERSION", {}}},
    {"Version\r", {LircCommandKind::kVersion, "Version", {}}},
    {" \tLIST\tquorlin  \r", {LircCommandKind::kList, "LIST", {"quorlin"}}},
    {"", {LircCommandKind::kEmpty, "", {}}},
    {" \t\r", {LircCommandKind::kEmpty, "", {}}},
    {"LISTS", {LircCommandKind::kUnknown, "LISTS", {}}},
    {"SET_INPUTLOG /tmp/x", {LircCommandKind::kUnknown, "SET_INPUTLOG", {"/tmp/x"}}},
};

TEST(LircCommandLine, WordsInAnyCaseWithTrailingSpacesAndCarriageReturns) {
  for (const CommandCase& row : kCommands) {
    // The line is printed in quotes because some rows differ only in their white space.
    EXPECT_EQ(ParseLircCommand(row.line), row.command) << '"' << row.line << '"';
  }
}

// --- Replies ----------------------------------------------------------------------------------

LircRemote DemoRemote() {
  LircRemote remote;
  remote.name = "quorlin";
  // Named out of key order on purpose: 0x0C comes before 0x01 here, and the listing has to put
  // 0x01 first.
  remote.buttons[0x0C] = "KEY_POWER";
  remote.buttons[0x01] = "KEY_1";
  remote.buttons[0x20] = "KEY_CHANNELUP";
  return remote;
}

struct ReplyCase {
  const char* line;
  const char* packet;
};

// Each packet repeats the request byte for byte, trailing spaces and carriage return included,
// even though parsing ignores them. The number after DATA is how many lines follow it: 3 for the
// remote's three buttons, 1 for an error's message. The remote's name matches in any case, so
// "QUORLIN" finds it, but a button's name must match exactly, so "key_power" is an unknown button.
const ReplyCase kReplies[] = {
    {"VERSION", "BEGIN\nVERSION\nSUCCESS\nDATA\n1\nrckeys 1.0\nEND\n"},
    {"list  ", "BEGIN\nlist  \nSUCCESS\nDATA\n1\nquorlin\nEND\n"},
    // The buttons in key order, each with its code.
    {"list quorlin ",
     "BEGIN\nlist quorlin \nSUCCESS\nDATA\n3\n0000000000000001 KEY_1\n000000000000000c KEY_POWER\n"
     "0000000000000020 KEY_CHANNELUP\nEND\n"},
    {"LIST QUORLIN\r", "BEGIN\nLIST QUORLIN\r\nSUCCESS\nDATA\n3\n0000000000000001 KEY_1\n"
                       "000000000000000c KEY_POWER\n0000000000000020 KEY_CHANNELUP\nEND\n"},
    {"list quorlin KEY_POWER", "BEGIN\nlist quorlin KEY_POWER\nSUCCESS\nDATA\n1\n000000000000000c KEY_POWER\nEND\n"},
    {"list quorlin key_power", "BEGIN\nlist quorlin key_power\nERROR\nDATA\n1\nunknown button: \"key_power\"\nEND\n"},
    {"LIST other", "BEGIN\nLIST other\nERROR\nDATA\n1\nunknown remote: \"other\"\nEND\n"},
    {"LIST quorlin KEY_1 more",
     "BEGIN\nLIST quorlin KEY_1 more\nERROR\nDATA\n1\nLIST takes a remote and a button at most\nEND\n"},
    {"send_once quorlin KEY_POWER",
     "BEGIN\nsend_once quorlin KEY_POWER\nERROR\nDATA\n1\nthis server only receives: the card has no "
     "transmitter\nEND\n"},
    {"SEND_START quorlin KEY_1",
     "BEGIN\nSEND_START quorlin KEY_1\nERROR\nDATA\n1\nthis server only receives: the card has no "
     "transmitter\nEND\n"},
    {"SEND_STOP quorlin KEY_1",
     "BEGIN\nSEND_STOP quorlin KEY_1\nERROR\nDATA\n1\nthis server only receives: the card has no "
     "transmitter\nEND\n"},
    {"simulate 0000000000000001 00 KEY_1 quorlin",
     "BEGIN\nsimulate 0000000000000001 00 KEY_1 quorlin\nERROR\nDATA\n1\nSIMULATE is refused: only the "
     "remote control presses buttons here\nEND\n"},
    {"FOO bar", "BEGIN\nFOO bar\nERROR\nDATA\n1\nunknown command: \"FOO\"\nEND\n"},
    {"", "BEGIN\n\nERROR\nDATA\n1\nempty command\nEND\n"},
};

TEST(LircReply, BeginTheLineAsReceivedSuccessOrErrorDataEnd) {
  const LircRemote remote = DemoRemote();
  for (const ReplyCase& row : kReplies) {
    EXPECT_EQ(AnswerLircCommand(row.line, remote, "rckeys 1.0"), row.packet) << '"' << row.line << '"';
  }
}

TEST(LircReply, ARemoteWithoutNamesListsNoButtons) {
  LircRemote remote;
  remote.name = "quorlin";
  // With nothing to list, the packet leaves out DATA altogether and does not send a count of 0.
  EXPECT_EQ(AnswerLircCommand("LIST quorlin", remote, "v"), "BEGIN\nLIST quorlin\nSUCCESS\nEND\n");
}

// Unlike a reply, this packet has neither a status nor data, so a client can tell it from the
// answer to a command.
TEST(LircReply, ReloadPacket) { EXPECT_STREQ(kLircSighupPacket, "BEGIN\nSIGHUP\nEND\n"); }

// --- Repeat counts ----------------------------------------------------------------------------

struct Press {
  uint8_t key;
  // The time is passed to the counter as a number, so the rows need no waiting and give the same
  // result on every run.
  uint64_t ms;
  // The count that the counter must return for this press.
  uint8_t repeat;
};

struct RepeatCase {
  const char* name;
  // The longest gap, in milliseconds, at which the same key still counts as a repeat; 0 turns
  // repeats off.
  uint32_t windowMs;
  std::vector<Press> presses;
};

// Presses of one key at an even gap, with the counts they should get. The first has 0, presses 1
// to 255 have their own number, and press 256 gives (256 - 1) % 255 + 1 = 1. The count thus skips
// 0 when it wraps, because 00 marks a new press.
std::vector<Press> Held(uint8_t key, int count, uint64_t gapMs) {
  std::vector<Press> presses;
  for (int i = 0; i < count; ++i) {
    int repeat = i == 0 ? 0 : (i - 1) % 255 + 1;
    presses.push_back({key, 1000 + static_cast<uint64_t>(i) * gapMs, static_cast<uint8_t>(repeat)});
  }
  return presses;
}

// A gap equal to the window is still a repeat: 1250 - 1000 = 250 counts, while 1501 - 1250 = 251
// starts again at 0. The window is measured from the previous press and not from the first, so a
// key held for 600 ms at gaps of 200 ms keeps counting. Key 0x00 at time 0 has to be a new press,
// so zeros cannot stand for "no key yet". With a window of 0, even two presses in the same
// millisecond are both new. The 300 presses of the last row run past the wrap at press 256.
const RepeatCase kRepeats[] = {
    {"HeldCountsUp", 250, {{0x10, 1000, 0}, {0x10, 1110, 1}, {0x10, 1220, 2}, {0x10, 1330, 3}}},
    {"AtTheWindowStillARepeat", 250, {{0x10, 1000, 0}, {0x10, 1250, 1}, {0x10, 1501, 0}}},
    {"AnotherKeyIsANewPress", 250, {{0x10, 1000, 0}, {0x11, 1100, 0}, {0x10, 1200, 0}, {0x10, 1300, 1}}},
    {"TheWindowRunsFromTheLastOne", 250, {{0x10, 0, 0}, {0x10, 200, 1}, {0x10, 400, 2}, {0x10, 600, 3}}},
    {"FirstKeyAtTimeZero", 250, {{0x00, 0, 0}, {0x00, 0, 1}}},
    {"NoWindowNoRepeats", 0, {{0x10, 1000, 0}, {0x10, 1000, 0}, {0x10, 1001, 0}}},
    {"PastFFGoesOnFrom01", 250, Held(0x10, 300, 100)},
};

TEST(LircRepeat, CountsTheSameKeyWithinTheWindow) {
  for (const RepeatCase& row : kRepeats) {
    // A new counter for each row, so that the last key of one row cannot make the first press of
    // the next a repeat.
    RepeatCounter counter(row.windowMs);
    for (size_t i = 0; i < row.presses.size(); ++i) {
      const Press& press = row.presses[i];
      EXPECT_EQ(counter.Next(press.key, press.ms), press.repeat) << row.name << ", press " << i;
    }
  }
}

// --- Client lines -----------------------------------------------------------------------------

TEST(LircLineReader, WholeLinesFromPiecesAndNoMore) {
  LircLineReader reader;
  std::vector<std::string> lines;
  // A piece without a newline is accepted but yields nothing yet; the reader keeps it and joins it
  // to the next piece.
  EXPECT_TRUE(reader.Feed("VERS", &lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(reader.Feed("ION\nlist  \n\nLIST q", &lines));
  // The empty line between two newlines is a line of its own, and "LIST q" waits for its end. Feed
  // appends to the vector, so "VERSION" is made of both pieces.
  EXPECT_EQ(lines, (std::vector<std::string>{"VERSION", "list  ", ""}));
  EXPECT_TRUE(reader.Feed("uorlin\r\n", &lines));
  // Only the newline is taken off. The carriage return stays in the line, since the reply repeats
  // it, and the command parser is what drops it.
  EXPECT_EQ(lines.back(), "LIST quorlin\r");
}

TEST(LircLineReader, ALineUpTo256BytesPassesOneMoreEndsTheClient) {
  LircLineReader fits;
  std::vector<std::string> lines;
  // 200 + 56 = 256 bytes, the most a line may have. The newline is not counted, and the limit
  // applies to the joined line, not to each piece.
  EXPECT_TRUE(fits.Feed(std::string(200, 'x'), &lines));
  EXPECT_TRUE(fits.Feed(std::string(56, 'x') + "\n", &lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 256u);

  LircLineReader over;
  EXPECT_TRUE(over.Feed(std::string(256, 'x'), &lines));
  // The 257th byte fails at once, without waiting for a newline, so a client that never ends its
  // line cannot make the reader store more and more.
  EXPECT_FALSE(over.Feed("x", &lines));
}

// --- The keymap's sections --------------------------------------------------------------------

struct Taken {
  LircConfigBuild build;
  std::vector<std::string> rest;  // the names of the sections left for the keymap
};

Taken Take(const std::string& text) {
  IniIndex index = IndexIniText(text);
  Taken taken;
  // Takes the [lirc] and [buttons] sections out of the index and leaves the others in place, so
  // what remains is what the keymap's own reader would get.
  taken.build = TakeLircSections(&index.sections);
  for (const IniSection& section : index.sections) taken.rest.push_back(section.name);
  return taken;
}

TEST(LircSections, AbsentTheServerIsOffWithItsDefaults) {
  Taken taken = Take("[keys]\n0x01=1\n[vlc.exe]\n0x20=n\n");
  EXPECT_TRUE(taken.build.problems.empty());
  EXPECT_EQ(taken.rest, (std::vector<std::string>{"keys", "vlc.exe"}));
  const LircConfig& config = taken.build.config;
  EXPECT_FALSE(config.enabled);
  EXPECT_EQ(config.address, (std::array<uint8_t, 4>{127, 0, 0, 1}));
  EXPECT_EQ(config.port, 8765);
  EXPECT_EQ(config.remote, "quorlin");
  EXPECT_EQ(config.clients, 16u);
  EXPECT_EQ(config.repeatMs, 250u);
  // An empty string means that the key has no name.
  for (const std::string& button : config.buttons) EXPECT_EQ(button, "");
}

TEST(LircSections, EverySettingAndNameIsRead) {
  // Section and setting names are read in any case, and spaces around the equals sign do not
  // matter. A key may be written in decimal or hex: 32 is 0x20. The values 60 and 0 are the
  // highest allowed for clients and the lowest for repeat_ms, so this also shows that both limits
  // are included.
  Taken taken = Take(
      "[keys]\n0x01=1\n[LIRC]\nEnabled=1\naddress = 192.168.1.20\nport=9000\nremote=Den-TV\n"
      "clients=60\nrepeat_ms=0\n[Buttons]\n0x0C=KEY_POWER\n32=KEY_CHANNELUP\n0xff=BTN_0\n[vlc.exe]\n0x20=n\n");
  ASSERT_TRUE(taken.build.problems.empty()) << taken.build.problems[0].message;
  EXPECT_EQ(taken.rest, (std::vector<std::string>{"keys", "vlc.exe"}));
  // Starts from the defaults, and the comparison at the end covers the whole config, so a setting
  // that changes without being asked to fails the test as well.
  LircConfig expected;
  expected.enabled = true;
  expected.address = {192, 168, 1, 20};
  expected.port = 9000;
  expected.remote = "Den-TV";
  expected.clients = 60;
  expected.repeatMs = 0;
  expected.buttons[0x0C] = "KEY_POWER";
  expected.buttons[0x20] = "KEY_CHANNELUP";
  expected.buttons[0xFF] = "BTN_0";
  EXPECT_EQ(taken.build.config, expected);
}

struct BadLineCase {
  const char* name;
  std::string text;
  // The line, counted from 1 over the whole text, and the message word for word.
  KeymapProblem problem;
};

// Lines count from 1, headers and comments included: in "SettingTwice" the header is 1, the first
// port 2, the comment 3 and the second port 4. A duplicate is reported where it occurs the second
// time and names the line of the first. Duplicates are found by meaning, not spelling: PORT is
// port, and 1 is the same key as 0x01. The number rows sit just past the limits, such as 65536, 61
// and 10001. An address needs exactly four parts from 0 to 255 without leading zeros.
const BadLineCase kBadLines[] = {
    {"Enabled", "[lirc]\nenabled=yes\n", {2, "enabled is 0 or 1, not \"yes\""}},
    {"AddressName", "[lirc]\naddress=localhost\n", {2, "address is an IPv4 address such as 127.0.0.1, not \"localhost\""}},
    {"AddressPart", "[lirc]\naddress=127.0.0.256\n", {2, "address is an IPv4 address such as 127.0.0.1, not \"127.0.0.256\""}},
    {"AddressShort", "[lirc]\naddress=127.1\n", {2, "address is an IPv4 address such as 127.0.0.1, not \"127.1\""}},
    {"AddressLeadingZero", "[lirc]\naddress=127.0.0.01\n", {2, "address is an IPv4 address such as 127.0.0.1, not \"127.0.0.01\""}},
    {"AddressTrailingDot", "[lirc]\naddress=127.0.0.1.\n", {2, "address is an IPv4 address such as 127.0.0.1, not \"127.0.0.1.\""}},
    {"PortZero", "[lirc]\nport=0\n", {2, "port is a whole number from 1 to 65535, not \"0\""}},
    {"PortTooLarge", "[lirc]\nport=65536\n", {2, "port is a whole number from 1 to 65535, not \"65536\""}},
    {"PortSign", "[lirc]\nport=+80\n", {2, "port is a whole number from 1 to 65535, not \"+80\""}},
    {"ClientsZero", "[lirc]\nclients=0\n", {2, "clients is a whole number from 1 to 60, not \"0\""}},
    {"ClientsTooMany", "[lirc]\nclients=61\n", {2, "clients is a whole number from 1 to 60, not \"61\""}},
    {"RepeatTooLong", "[lirc]\nrepeat_ms=10001\n", {2, "repeat_ms is a whole number from 0 to 10000, not \"10001\""}},
    {"RemoteWithSpace", "[lirc]\nremote=my remote\n",
     {2, "remote is a name of 1 to 64 printable characters without spaces, not \"my remote\""}},
    {"RemoteEmpty", "[lirc]\nremote=\n", {2, "remote is a name of 1 to 64 printable characters without spaces, not \"\""}},
    {"UnknownSetting", "[lirc]\nhost=1.2.3.4\n",
     {2, "\"host\" is not a setting of [lirc] (enabled, address, port, remote, clients, repeat_ms)"}},
    {"SettingTwice", "[lirc]\nport=1\n; again\nPORT=2\n", {4, "port is set twice in [lirc] (first on line 2)"}},
    {"SectionTwice", "[lirc]\n[keys]\n[Lirc]\n", {3, "[Lirc] appears twice (first on line 1)"}},
    {"ButtonsTwice", "[buttons]\n0x01=KEY_1\n[buttons]\n0x02=KEY_2\n", {3, "[buttons] appears twice (first on line 1)"}},
    {"NotAKeyByte", "[buttons]\n0x100=KEY_1\n", {2, "\"0x100\" is not a key byte, 0x00 to 0xFF"}},
    {"NamedTwice", "[buttons]\n0x01=KEY_1\n1=KEY_2\n", {3, "key 0x01 is named twice in [buttons] (first on line 2)"}},
    {"NotInTheNamespace", "[buttons]\n0x10=KEY_VOLUP\n",
     {2, "\"KEY_VOLUP\" is not a button name of LIRC's namespace, such as KEY_POWER (irrecord "
         "--list-namespace lists them)"}},
    {"NamespaceIsUpperCase", "[buttons]\n0x10=key_volumeup\n",
     {2, "\"key_volumeup\" is not a button name of LIRC's namespace, such as KEY_POWER (irrecord "
         "--list-namespace lists them)"}},
    {"NoName", "[buttons]\n0x10=\n",
     {2, "\"\" is not a button name of LIRC's namespace, such as KEY_POWER (irrecord "
         "--list-namespace lists them)"}},
};

TEST(LircSections, EachBadLineIsOneProblemOnItsLine) {
  for (const BadLineCase& row : kBadLines) {
    Taken taken = Take(row.text);
    // ASSERT and not EXPECT, since the next line reads the first problem and there has to be one.
    ASSERT_EQ(taken.build.problems.size(), 1u) << row.name;
    EXPECT_EQ(taken.build.problems[0], row.problem) << row.name;
    // Sections with bad lines, and second copies of a section, are taken out too; otherwise the
    // keymap's reader would meet them as sections of its own. Only the "SectionTwice" row has a
    // section that may remain.
    for (const std::string& rest : taken.rest) EXPECT_EQ(rest, "keys") << row.name;
  }
}

TEST(LircSections, ABadLineKeepsTheOthersOfItsSection) {
  Taken taken = Take("[buttons]\n0x01=KEY_1\n0x02=KEY_TWO\n0x03=KEY_3\n");
  ASSERT_EQ(taken.build.problems.size(), 1u);
  EXPECT_EQ(taken.build.problems[0].line, 3);
  EXPECT_EQ(taken.build.config.buttons[0x01], "KEY_1");
  EXPECT_EQ(taken.build.config.buttons[0x02], "");
  EXPECT_EQ(taken.build.config.buttons[0x03], "KEY_3");
}

TEST(LircNamespace, KnowsLircsNamesExactly) {
  for (const char* name : {"KEY_POWER", "KEY_VOLUMEUP", "KEY_VOLUMEDOWN", "KEY_MUTE", "KEY_1", "KEY_0",
                           "KEY_CHANNELUP", "KEY_OK", "BTN_LEFT", "KEY_10CHANNELSUP", "KEY_ZOOMRESET"}) {
    EXPECT_TRUE(IsLircButtonName(name)) << name;
  }
  // The match is exact: a bare prefix, a trailing space, lower case, a near miss and a name
  // without its prefix are all refused.
  for (const char* name : {"", "KEY_", "KEY_POWER ", "key_power", "KEY_VOLUP", "POWER"}) {
    EXPECT_FALSE(IsLircButtonName(name)) << name;
  }
}

TEST(LircAddress, LoopbackIsTheWholeOf127AndTheTextHasThePort) {
  EXPECT_TRUE(IsLoopback({127, 0, 0, 1}));
  EXPECT_TRUE(IsLoopback({127, 255, 1, 2}));
  EXPECT_FALSE(IsLoopback({0, 0, 0, 0}));
  EXPECT_FALSE(IsLoopback({192, 168, 1, 2}));
  EXPECT_EQ(FormatAddress({192, 168, 1, 20}, 8765), "192.168.1.20:8765");
}

}  // namespace
