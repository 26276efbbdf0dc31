// SPDX-License-Identifier: MIT
#include "rcsim_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "pulse_decoder.h"
#include "pulse_encoder.h"

namespace {

// Checks the script parser by comparing its whole result, an event list or one exact error
// message, with values written out in tables. Small builders make the expected events,
// ExpectEvents compares them field by field, and parameterised tests run the texts through
// ParseRcSimScript. One table holds scripts that parse, one holds scripts that must fail, and one
// covers the media type a script names. The fixture at the end writes a temporary file and goes
// through LoadRcSimScript, so that reading errors and the path in messages are checked as well.
std::vector<uint8_t> Encoded(uint32_t code) {
  // The tables expect what EncodePulseCode returns, so a match shows that the right code reached
  // the buffer, not that its pulses are right. CodeBufferDecodesToItsCode checks that through the
  // decoder.
  const PulseBuffer buffer = EncodePulseCode(code);
  // The braces pick the iterator-range constructor, because an iterator does not convert to
  // uint8_t. A vector is needed since Resized changes the length.
  return {buffer.begin(), buffer.end()};
}

// Fields not set here keep the defaults of RcSimEvent, and ExpectEvents compares those too. A
// parsed buffer must therefore leave milliseconds at its default.
RcSimEvent Buffer(std::vector<uint8_t> bytes, std::vector<RcSimFault> faults = {}) {
  RcSimEvent event;
  event.kind = RcSimEvent::Kind::kBuffer;
  event.bytes = std::move(bytes);
  event.faults = std::move(faults);
  return event;
}

// Bytes and faults stay at their defaults, so a parser that hung a pending fault on a wait instead
// of the next buffer would fail the comparison.
RcSimEvent Wait(uint32_t ms) {
  RcSimEvent event;
  event.kind = RcSimEvent::Kind::kWait;
  event.milliseconds = ms;
  return event;
}

RcSimEvent Arm() {
  RcSimEvent event;
  event.kind = RcSimEvent::Kind::kArm;
  return event;
}

// A constant above 0xFF in the list does not compile, because brace initialisation rejects
// narrowing.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) { return bytes; }

// Truncated or padded with zero bytes.
std::vector<uint8_t> Resized(std::vector<uint8_t> bytes, size_t length) {
  // The fill value counts only when the vector grows: a 40-byte code buffer loses its last byte at
  // length 39 and gains one zero at 41.
  bytes.resize(length, 0);
  return bytes;
}

// In a script, 'fail get' stands for a read and 'fail set' for a write. These constants are what
// the parser must make of such lines.
constexpr RcSimFault kFailGetControl{RegisterAccess::kRead, 0xE0};
constexpr RcSimFault kFailSetStatus{RegisterAccess::kWrite, 0x2C};
constexpr RcSimFault kFailGetStatus{RegisterAccess::kRead, 0x2C};

// Must return void, since the ASSERT macros leave the function with a plain return. That ends this
// helper only, not the test that called it.
void ExpectEvents(const RcSimScript& script, const std::vector<RcSimEvent>& expected) {
  ASSERT_TRUE(script.ok) << script.error;
  EXPECT_EQ(script.error, "");
  // Asserted rather than expected, because the loop indexes both vectors by the expected size and
  // would run past the end of a shorter parsed list.
  ASSERT_EQ(script.events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Adds the index to each failure in this pass; without it a mismatch would not tell which
    // event differs.
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(script.events[i].kind, expected[i].kind);
    EXPECT_EQ(script.events[i].bytes, expected[i].bytes);
    EXPECT_EQ(script.events[i].milliseconds, expected[i].milliseconds);
    EXPECT_EQ(script.events[i].faults, expected[i].faults);
  }
}

// The name becomes part of the test's name, so it must be unique within the table and use only
// letters, digits and underscores. The text is a std::string because some cases build theirs by
// concatenation.
struct GoodCase {
  const char* name;
  std::string text;
  std::vector<RcSimEvent> events;
};

class GoodScriptTest : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodScriptTest, ParsesToEvents) {
  ExpectEvents(ParseRcSimScript(GetParam().text, "keys.rcsim"), GetParam().events);
}

// Length and fail lines wait for the next buffer and pass over wait and arm. With 'length 2', then
// wait, arm and two lines 'raw 010203', the first buffer is cut to {1, 2} and the second keeps {1,
// 2, 3}. Likewise both faults given before 'wait 10' go to code 0x2, and code 0x3 gets none. Two
// hex digits make a byte, so 78 digits give 39 bytes. Identical faults are kept as two entries,
// not merged.
INSTANTIATE_TEST_SUITE_P(
    Table, GoodScriptTest,
    testing::Values(
        GoodCase{"Empty", "", {}},
        GoodCase{"CommentsAndBlankLines", "# only a comment\n\n   \t\n  # indented\n", {}},
        GoodCase{"Code", "code 0xA55A3CC3\n", {Buffer(Encoded(0xA55A3CC3))}},
        GoodCase{"CodeShortAndLowerCase", "code 0x3c", {Buffer(Encoded(0x3C))}},
        GoodCase{"CodeUpperCasePrefix", "code 0XFFFFFFFF", {Buffer(Encoded(0xFFFFFFFF))}},
        GoodCase{"TrailingCommentAndCrLf", "code 0x00FF0CF3   # power\r\nwait 5\r\n",
                 {Buffer(Encoded(0x00FF0CF3)), Wait(5)}},
        GoodCase{"TabsBetweenWords", "\tcode\t0x1\t", {Buffer(Encoded(0x1))}},
        GoodCase{"RawEmpty", "raw", {Buffer({})}},
        GoodCase{"RawEmptyWithComment", "raw # nothing", {Buffer({})}},
        GoodCase{"Raw", "raw 00FFa5", {Buffer(Bytes({0x00, 0xFF, 0xA5}))}},
        GoodCase{"RawPairsSeparated", "raw 00 FF A5C3", {Buffer(Bytes({0x00, 0xFF, 0xA5, 0xC3}))}},
        GoodCase{"Raw39", "raw " + std::string(78, 'F'), {Buffer(std::vector<uint8_t>(39, 0xFF))}},
        GoodCase{"Raw41", "raw " + std::string(82, '0'), {Buffer(std::vector<uint8_t>(41, 0))}},
        GoodCase{"RawLongest", "raw " + std::string(2 * kRcSimMaxBufferBytes, '1'),
                 {Buffer(std::vector<uint8_t>(kRcSimMaxBufferBytes, 0x11))}},
        GoodCase{"WaitZeroAndLongest", "wait 0\nwait 3600000", {Wait(0), Wait(kRcSimMaxWaitMs)}},
        GoodCase{"Arm", "arm", {Arm()}},
        GoodCase{"LengthTruncates", "length 39\ncode 0xA55A3CC3",
                 {Buffer(Resized(Encoded(0xA55A3CC3), 39))}},
        GoodCase{"LengthPads", "length 41\ncode 0xA55A3CC3", {Buffer(Resized(Encoded(0xA55A3CC3), 41))}},
        GoodCase{"LengthZero", "length 0\nraw 0102", {Buffer({})}},
        GoodCase{"LengthAppliesToNextBufferOnly", "length 2\nwait 1\narm\nraw 010203\nraw 010203",
                 {Wait(1), Arm(), Buffer(Bytes({1, 2})), Buffer(Bytes({1, 2, 3}))}},
        GoodCase{"FaultsGoWithNextBuffer",
                 "code 0x1\nfail get 0xE0\nfail set 0x2c\nwait 10\ncode 0x2\ncode 0x3",
                 {Buffer(Encoded(0x1)), Wait(10), Buffer(Encoded(0x2), {kFailGetControl, kFailSetStatus}),
                  Buffer(Encoded(0x3))}},
        GoodCase{"SameFaultTwice", "fail get 0x2C\nfail get 0x2C\nraw",
                 {Buffer({}, {kFailGetStatus, kFailGetStatus})}}),
    [](const testing::TestParamInfo<GoodCase>& param) { return param.param.name; });

// The error is the full message with its file and line prefix. It is compared exactly, so any
// change to the parser's wording has to be made here too.
struct BadCase {
  const char* name;
  std::string text;
  std::string error;
};

class BadScriptTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadScriptTest, NamesFileLineAndFault) {
  // The drive colon and backslashes show that the name is copied unchanged in front of the line
  // number.
  const RcSimScript script = ParseRcSimScript(GetParam().text, "C:\\scripts\\keys.rcsim");
  EXPECT_FALSE(script.ok);
  EXPECT_EQ(script.error, GetParam().error);
  EXPECT_TRUE(script.events.empty()) << "nothing of a bad script runs";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadScriptTest,
    testing::Values(
        BadCase{"UnknownDirective", "code 0x1\n\ncod 0x1",
                "C:\\scripts\\keys.rcsim:3: unknown directive 'cod'; expected code, raw, wait, length, fail, arm or type"},
        BadCase{"DirectiveIsCaseSensitive", "Code 0x1",
                "C:\\scripts\\keys.rcsim:1: unknown directive 'Code'; expected code, raw, wait, length, fail, arm or type"},
        BadCase{"FirstBadLineOnly", "wait\nfoo",
                "C:\\scripts\\keys.rcsim:1: wait needs a time in milliseconds"},
        BadCase{"CodeMissing", "code", "C:\\scripts\\keys.rcsim:1: code needs a value such as 0xA55A3CC3"},
        BadCase{"CodeMissingBeforeComment", "code # power",
                "C:\\scripts\\keys.rcsim:1: code needs a value such as 0xA55A3CC3"},
        BadCase{"CodeTwoValues", "code 0x1 0x2",
                "C:\\scripts\\keys.rcsim:1: code takes one value; '0x2' is one too many"},
        BadCase{"CodeDecimal", "code 12", "C:\\scripts\\keys.rcsim:1: code value '12' is not 0x and 1 to 8 hex digits"},
        BadCase{"CodePrefixOnly", "code 0x", "C:\\scripts\\keys.rcsim:1: code value '0x' is not 0x and 1 to 8 hex digits"},
        BadCase{"CodeNineDigits", "code 0x123456789",
                "C:\\scripts\\keys.rcsim:1: code value '0x123456789' is not 0x and 1 to 8 hex digits"},
        BadCase{"CodeNotHex", "code 0xA55G", "C:\\scripts\\keys.rcsim:1: code value '0xA55G' is not 0x and 1 to 8 hex digits"},
        BadCase{"CodeNegative", "code -0x1", "C:\\scripts\\keys.rcsim:1: code value '-0x1' is not 0x and 1 to 8 hex digits"},
        BadCase{"RawOddDigits", "raw 00F", "C:\\scripts\\keys.rcsim:1: raw bytes '00F' are an odd number of hex digits"},
        BadCase{"RawOddPair", "raw 00 F FA5", "C:\\scripts\\keys.rcsim:1: raw bytes 'F' are an odd number of hex digits"},
        BadCase{"RawNotHex", "raw 00ZZ", "C:\\scripts\\keys.rcsim:1: raw bytes '00ZZ' are not hex digits"},
        BadCase{"RawPrefixed", "raw 0x00", "C:\\scripts\\keys.rcsim:1: raw bytes '0x00' are not hex digits"},
        BadCase{"RawTooLong", "raw " + std::string(2 * kRcSimMaxBufferBytes + 2, '0'),
                "C:\\scripts\\keys.rcsim:1: raw buffer is longer than 4096 bytes"},
        BadCase{"WaitNotNumber", "wait soon",
                "C:\\scripts\\keys.rcsim:1: wait time 'soon' is not a whole number of milliseconds"},
        BadCase{"WaitNegative", "wait -5", "C:\\scripts\\keys.rcsim:1: wait time '-5' is not a whole number of milliseconds"},
        BadCase{"WaitFraction", "wait 2.5", "C:\\scripts\\keys.rcsim:1: wait time '2.5' is not a whole number of milliseconds"},
        BadCase{"WaitTooLong", "wait 3600001", "C:\\scripts\\keys.rcsim:1: wait time 3600001 is over 3600000 ms"},
        BadCase{"WaitHuge", "wait 99999999999999999999999",
                "C:\\scripts\\keys.rcsim:1: wait time 99999999999999999999999 is over 3600000 ms"},
        BadCase{"WaitTwoValues", "wait 1 2", "C:\\scripts\\keys.rcsim:1: wait takes one time; '2' is one too many"},
        BadCase{"LengthMissing", "length\nraw", "C:\\scripts\\keys.rcsim:1: length needs a byte count"},
        BadCase{"LengthNotNumber", "length 0x28\nraw",
                "C:\\scripts\\keys.rcsim:1: length '0x28' is not a whole number of bytes"},
        BadCase{"LengthTooLong", "length 4097\nraw", "C:\\scripts\\keys.rcsim:1: length 4097 is over 4096 bytes"},
        BadCase{"LengthTwice", "length 39\n# again\nlength 41\nraw",
                "C:\\scripts\\keys.rcsim:3: length is already set for the next buffer, on line 1"},
        BadCase{"LengthWithoutBuffer", "code 0x1\nlength 39\nwait 5",
                "C:\\scripts\\keys.rcsim:2: length has no buffer after it"},
        BadCase{"FailMissingAll", "fail", "C:\\scripts\\keys.rcsim:1: fail needs get or set and a register, as in 'fail get 0xE0'"},
        BadCase{"FailMissingRegister", "fail get",
                "C:\\scripts\\keys.rcsim:1: fail needs get or set and a register, as in 'fail get 0xE0'"},
        BadCase{"FailBadAccess", "fail read 0xE0",
                "C:\\scripts\\keys.rcsim:1: fail needs get or set and a register, as in 'fail get 0xE0'"},
        BadCase{"FailExtraWord", "fail get 0xE0 twice",
                "C:\\scripts\\keys.rcsim:1: fail needs get or set and a register, as in 'fail get 0xE0'"},
        BadCase{"FailUnmodelledRegister", "fail set 0xE1\nraw",
                "C:\\scripts\\keys.rcsim:1: fail register '0xE1' is not 0xE0 or 0x2C"},
        BadCase{"FailDecimalRegister", "fail set 224\nraw",
                "C:\\scripts\\keys.rcsim:1: fail register '224' is not 0xE0 or 0x2C"},
        BadCase{"FailWithoutBuffer", "raw\nfail get 0xE0\nfail set 0xE0\narm",
                "C:\\scripts\\keys.rcsim:2: fail has no buffer after it"},
        BadCase{"TypeMissing", "type", "C:\\scripts\\keys.rcsim:1: type needs one of receiver, stream, variable, wave or none"},
        BadCase{"TypeUnknown", "type audio", "C:\\scripts\\keys.rcsim:1: type needs one of receiver, stream, variable, wave or none"},
        BadCase{"TypeTwoNames", "type stream wave",
                "C:\\scripts\\keys.rcsim:1: type needs one of receiver, stream, variable, wave or none"},
        BadCase{"TypeTwice", "type stream\ncode 0x1\ntype stream",
                "C:\\scripts\\keys.rcsim:3: type is already set, on line 1"},
        BadCase{"ArmWithArgument", "arm now", "C:\\scripts\\keys.rcsim:1: arm takes nothing; 'now' is one too many"},
        BadCase{"CarriageReturnOnlyLineEndsAreOneLine", "code 0x1\rcode 0x2",
                "C:\\scripts\\keys.rcsim:1: code takes one value; 'code' is one too many"}),
    [](const testing::TestParamInfo<BadCase>& param) { return param.param.name; });

// The type belongs to the script as a whole, not to an event, so a case holds one value instead of
// an event list.
struct TypeCase {
  const char* name;
  std::string text;
  RcSimMediaType type;
};

class ScriptTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(ScriptTypeTest, NamesTheOfferedTypeAnywhereInTheScript) {
  const RcSimScript script = ParseRcSimScript(GetParam().text, "keys.rcsim");
  ASSERT_TRUE(script.ok) << script.error;
  EXPECT_EQ(script.mediaType, GetParam().type);
  // Every text in the table has one code and one wait, so a third event could only come from the
  // type line.
  EXPECT_EQ(script.events.size(), 2u) << "type is no event";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptTypeTest,
    testing::Values(TypeCase{"ReceiverByDefault", "code 0x1\nwait 5", RcSimMediaType::kReceiver},
                    TypeCase{"Receiver", "type receiver\ncode 0x1\nwait 5", RcSimMediaType::kReceiver},
                    TypeCase{"Stream", "type stream # no format\ncode 0x1\nwait 5", RcSimMediaType::kStream},
                    TypeCase{"VariableAfterTheEvents", "code 0x1\nwait 5\ntype variable", RcSimMediaType::kVariable},
                    TypeCase{"WaveBetweenTheEvents", "code 0x1\n\ttype wave\nwait 5", RcSimMediaType::kWave},
                    TypeCase{"None", "type none\ncode 0x1\nwait 5", RcSimMediaType::kNone}),
    [](const testing::TestParamInfo<TypeCase>& param) { return param.param.name; });

// `fail ... always` is no event and needs no buffer: it holds from the start.
TEST(RcSimScript, AlwaysFailingRequestsAreListedApart) {
  const RcSimScript script =
      ParseRcSimScript("fail get 0xE0 always\ncode 0x1\nfail set 0x2c always\nfail get 0x2C\nraw", "keys.rcsim");
  ASSERT_TRUE(script.ok) << script.error;
  EXPECT_EQ(script.brokenRequests, (std::vector<RcSimFault>{kFailGetControl, {RegisterAccess::kWrite, 0x2C}}));
  ExpectEvents(script, {Buffer(Encoded(0x1)), Buffer({}, {kFailGetStatus})});
  EXPECT_TRUE(ParseRcSimScript("fail get 0xE0 always", "keys.rcsim").ok);
}

TEST(RcSimScript, CodeBufferDecodesToItsCode) {
  const RcSimScript script = ParseRcSimScript("code 0xA55A3CC3", "keys.rcsim");
  ASSERT_TRUE(script.ok);
  // Guards the access to events[0] below.
  ASSERT_EQ(script.events.size(), 1u);
  const std::vector<uint8_t>& bytes = script.events[0].bytes;
  ASSERT_EQ(bytes.size(), 40u);
  // Reading the pulses back catches a wrong waveform, which the tables would miss because their
  // expected bytes come from the encoder. The cast is there because the decoder takes a signed
  // 32-bit length.
  EXPECT_EQ(DecodePulseSamples(bytes.data(), static_cast<int32_t>(bytes.size())), 0xA55A3CC3u);
}

// An empty name gets no placeholder, so the message starts with the colon before the line number.
TEST(RcSimScript, ErrorNamesTheFileAsGiven) {
  const RcSimScript script = ParseRcSimScript("bad", "");
  EXPECT_EQ(script.error, ":1: unknown directive 'bad'; expected code, raw, wait, length, fail, arm or type");
}

class ScriptFileTest : public testing::Test {
 protected:
  // Runs after a failed assertion too. The result of remove is ignored, since a test that never
  // calls Write has no file to delete.
  void TearDown() override { std::remove(path_.c_str()); }

  void Write(const std::string& text) {
    // Binary mode keeps '\n' as one byte on Windows, so the loader sees exactly the given text.
    // The stream closes on return, which flushes the file before the test loads it.
    std::ofstream file(path_, std::ios::binary);
    file << text;
  }

  // The name is appended without a separator, which relies on TempDir ending in one.
  std::string path_ = testing::TempDir() + "rcsim_script_test.rcsim";
};

TEST_F(ScriptFileTest, LoadsAFile) {
  Write("# two keys\ncode 0x1\nwait 20\n");
  ExpectEvents(LoadRcSimScript(path_), {Buffer(Encoded(0x1)), Wait(20)});
}

TEST_F(ScriptFileTest, ErrorNamesTheFile) {
  Write("code 0x1\nwait\n");
  const RcSimScript script = LoadRcSimScript(path_);
  EXPECT_FALSE(script.ok);
  // The path appears as it was passed in, and line numbers count from 1 as they do for text parsed
  // directly.
  EXPECT_EQ(script.error, path_ + ":2: wait needs a time in milliseconds");
}

// Asks only that the example parses and has at least one event, so its contents can change without
// touching this test.
TEST(RcSimScript, CheckedInExampleParses) {
  const RcSimScript script = LoadRcSimScript(QUORLIN_RCSIM_EXAMPLE_SCRIPT);
  EXPECT_TRUE(script.ok) << script.error;
  EXPECT_FALSE(script.events.empty());
}

TEST_F(ScriptFileTest, MissingFileIsAnErrorNamingIt) {
  const RcSimScript script = LoadRcSimScript(path_ + ".missing");
  EXPECT_FALSE(script.ok);
  EXPECT_TRUE(script.events.empty());
  // No line number here, because the failure comes before any line is parsed.
  EXPECT_EQ(script.error, path_ + ".missing: the script cannot be read");
}

// Opened natively, a folder fails only when read.
TEST(RcSimScript, FolderIsAnErrorNamingIt) {
  const std::string folder = testing::TempDir();
  // An empty text is a valid script with no events, so a loader that took the failed read for an
  // empty file would report success here.
  const RcSimScript script = LoadRcSimScript(folder);
  EXPECT_FALSE(script.ok);
  EXPECT_TRUE(script.events.empty());
  EXPECT_EQ(script.error, folder + ": the script cannot be read");
}

}  // namespace
