// SPDX-License-Identifier: MIT
#include "rcsim_script.h"

#include <algorithm>
#include <optional>

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#include <iterator>

#include "unique_any.h"
#else
#include <cstdio>
#endif

#include "pulse_encoder.h"

namespace {

// Turns script text into a list of events for the player, or into one error naming file and line.
// LoadRcSimScript reads the file and ParseRcSimScript runs a fresh ScriptParser over it line by
// line, each line going to the handler of its first token. The length and fail directives add no
// event: they are held as pending state until AddBuffer applies them to the next code or raw
// buffer. The first failure ends parsing, and a failed script returns no events.
constexpr uint32_t kControlRegister = 0xE0;
constexpr uint32_t kStatusRegister = 0x2C;
// Eight hex digits fill 32 bits exactly, so the shifts in ParseHexWord cannot push a digit out.
constexpr size_t kMaxCodeDigits = 8;

// Carriage return counts as blank, so lines ending in CR LF parse like those ending in LF; the
// line feed itself is consumed by Parse.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The views point into the script text, so they are valid just as long as that text is.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0x" and 1 to 8 hex digits.
std::optional<uint32_t> ParseHexWord(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  text.remove_prefix(2);
  if (text.size() > kMaxCodeDigits) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    // Each digit moves the earlier ones up by 4 bits: for 0x2C the value goes from 2 to 2 * 16 +
    // 12 = 44.
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

// Decimal digits only, no sign, at most `limit`.
std::optional<uint32_t> ParseDecimal(std::string_view text, uint32_t limit) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps value below 2^32 before the next multiplication, so the
    // 64-bit sum cannot overflow however many digits follow.
    if (value > limit) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// ParseDecimal gives the same empty result for a malformed number and one over the limit; callers
// use this to word the error for the right case.
bool AllDecimalDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

class ScriptParser {
 public:
  explicit ScriptParser(std::string_view fileName) : fileName_(fileName) {}

  RcSimScript Parse(std::string_view text) {
    size_t start = 0;
    unsigned lineNumber = 0;
    while (start <= text.size() && !failed_) {
      const size_t end = std::min(text.find('\n', start), text.size());
      ++lineNumber;
      ParseLine(text.substr(start, end - start), lineNumber);
      start = end + 1;
    }
    if (!failed_ && pendingLength_) Fail(pendingLengthLine_, "length has no buffer after it");
    if (!failed_ && !pendingFaults_.empty()) Fail(pendingFaultLine_, "fail has no buffer after it");

    RcSimScript script;
    script.ok = !failed_;
    if (failed_) {
      script.error = std::move(error_);
    } else {
      script.events = std::move(events_);
      script.mediaType = mediaType_;
      script.brokenRequests = std::move(broken_);
    }
    return script;
  }

 private:
  void ParseLine(std::string_view line, unsigned lineNumber) {
    // Without a '#', find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> tokens = Tokens(line);
    if (tokens.empty()) return;
    const std::string_view directive = tokens[0];
    const std::vector<std::string_view> args(tokens.begin() + 1, tokens.end());
    if (directive == "code") {
      ParseCode(args, lineNumber);
    } else if (directive == "raw") {
      ParseRaw(args, lineNumber);
    } else if (directive == "wait") {
      ParseWait(args, lineNumber);
    } else if (directive == "length") {
      ParseLength(args, lineNumber);
    } else if (directive == "fail") {
      ParseFail(args, lineNumber);
    } else if (directive == "arm") {
      ParseArm(args, lineNumber);
    } else if (directive == "type") {
      ParseType(args, lineNumber);
    } else {
      Fail(lineNumber, "unknown directive " + Quoted(directive) +
                           "; expected code, raw, wait, length, fail, arm or type");
    }
  }

  void ParseCode(const std::vector<std::string_view>& args, unsigned lineNumber) {
    if (args.empty()) return Fail(lineNumber, "code needs a value such as 0xA55A3CC3");
    if (args.size() > 1) return Fail(lineNumber, "code takes one value; " + Quoted(args[1]) + " is one too many");
    const std::optional<uint32_t> code = ParseHexWord(args[0]);
    if (!code) return Fail(lineNumber, "code value " + Quoted(args[0]) + " is not 0x and 1 to 8 hex digits");
    const PulseBuffer samples = EncodePulseCode(*code);
    AddBuffer(std::vector<uint8_t>(samples.begin(), samples.end()));
  }

  // Blanks may separate groups of digits but not split a byte: "A55A" and "A5 5A" both give two
  // bytes, while "A 5" fails. No arguments at all give an empty buffer, which a pending length can
  // still fill with zeros.
  void ParseRaw(const std::vector<std::string_view>& args, unsigned lineNumber) {
    std::vector<uint8_t> bytes;
    for (std::string_view pairs : args) {
      if (pairs.size() % 2 != 0) return Fail(lineNumber, "raw bytes " + Quoted(pairs) + " are an odd number of hex digits");
      for (size_t i = 0; i < pairs.size(); i += 2) {
        const int high = HexDigit(pairs[i]);
        const int low = HexDigit(pairs[i + 1]);
        if (high < 0 || low < 0) return Fail(lineNumber, "raw bytes " + Quoted(pairs) + " are not hex digits");
        // Both digits are known to be 0 to 15 here, so A5 becomes 10 * 16 + 5 = 165 and fits a
        // byte.
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
      }
      if (bytes.size() > kRcSimMaxBufferBytes) {
        return Fail(lineNumber, "raw buffer is longer than " + std::to_string(kRcSimMaxBufferBytes) + " bytes");
      }
    }
    AddBuffer(std::move(bytes));
  }

  void ParseWait(const std::vector<std::string_view>& args, unsigned lineNumber) {
    if (args.empty()) return Fail(lineNumber, "wait needs a time in milliseconds");
    if (args.size() > 1) return Fail(lineNumber, "wait takes one time; " + Quoted(args[1]) + " is one too many");
    const std::optional<uint32_t> ms = ParseDecimal(args[0], kRcSimMaxWaitMs);
    if (!ms) {
      return Fail(lineNumber, AllDecimalDigits(args[0])
                                  ? "wait time " + std::string(args[0]) + " is over " + std::to_string(kRcSimMaxWaitMs) + " ms"
                                  : "wait time " + Quoted(args[0]) + " is not a whole number of milliseconds");
    }
    RcSimEvent event;
    event.kind = RcSimEvent::Kind::kWait;
    event.milliseconds = *ms;
    events_.push_back(std::move(event));
  }

  void ParseLength(const std::vector<std::string_view>& args, unsigned lineNumber) {
    if (args.empty()) return Fail(lineNumber, "length needs a byte count");
    if (args.size() > 1) return Fail(lineNumber, "length takes one byte count; " + Quoted(args[1]) + " is one too many");
    // A second length before a buffer is refused rather than replacing the first. The optional,
    // not a zero value, marks whether one is set, because a length of 0 is valid and empties the
    // buffer.
    if (pendingLength_) {
      return Fail(lineNumber, "length is already set for the next buffer, on line " + std::to_string(pendingLengthLine_));
    }
    const std::optional<uint32_t> length = ParseDecimal(args[0], static_cast<uint32_t>(kRcSimMaxBufferBytes));
    if (!length) {
      return Fail(lineNumber, AllDecimalDigits(args[0])
                                  ? "length " + std::string(args[0]) + " is over " + std::to_string(kRcSimMaxBufferBytes) + " bytes"
                                  : "length " + Quoted(args[0]) + " is not a whole number of bytes");
    }
    pendingLength_ = *length;
    pendingLengthLine_ = lineNumber;
  }

  void ParseFail(const std::vector<std::string_view>& args, unsigned lineNumber) {
    const bool always = args.size() == 3 && args[2] == "always";
    if ((args.size() != 2 && !always) || (args[0] != "get" && args[0] != "set")) {
      return Fail(lineNumber, "fail needs get or set and a register, as in 'fail get 0xE0'");
    }
    const std::optional<uint32_t> reg = ParseHexWord(args[1]);
    if (!reg || (*reg != kControlRegister && *reg != kStatusRegister)) {
      return Fail(lineNumber, "fail register " + Quoted(args[1]) + " is not 0xE0 or 0x2C");
    }
    const RcSimFault fault{args[0] == "get" ? RegisterAccess::kRead : RegisterAccess::kWrite, *reg};
    if (always) {
      broken_.push_back(fault);
      return;
    }
    if (pendingFaults_.empty()) pendingFaultLine_ = lineNumber;
    pendingFaults_.push_back(fault);
  }

  void ParseArm(const std::vector<std::string_view>& args, unsigned lineNumber) {
    if (!args.empty()) return Fail(lineNumber, "arm takes nothing; " + Quoted(args[0]) + " is one too many");
    RcSimEvent event;
    event.kind = RcSimEvent::Kind::kArm;
    events_.push_back(std::move(event));
  }

  void ParseType(const std::vector<std::string_view>& args, unsigned lineNumber) {
    static constexpr struct {
      std::string_view name;
      RcSimMediaType type;
    } kTypes[] = {{"receiver", RcSimMediaType::kReceiver},
                  {"stream", RcSimMediaType::kStream},
                  {"variable", RcSimMediaType::kVariable},
                  {"wave", RcSimMediaType::kWave},
                  {"none", RcSimMediaType::kNone}};
    if (typeLine_ != 0) return Fail(lineNumber, "type is already set, on line " + std::to_string(typeLine_));
    if (args.size() == 1) {
      for (const auto& known : kTypes) {
        if (args[0] == known.name) {
          mediaType_ = known.type;
          typeLine_ = lineNumber;
          return;
        }
      }
    }
    Fail(lineNumber, "type needs one of receiver, stream, variable, wave or none");
  }

  // Code and raw both end here. A pending length cuts the bytes or pads them with zeros: with
  // length 3, A5 5A becomes A5 5A 00. Waits and arms in between leave the pending state alone.
  void AddBuffer(std::vector<uint8_t> bytes) {
    if (pendingLength_) bytes.resize(*pendingLength_, 0);
    pendingLength_.reset();
    RcSimEvent event;
    event.kind = RcSimEvent::Kind::kBuffer;
    event.bytes = std::move(bytes);
    event.faults = std::move(pendingFaults_);
    // A moved-from vector is merely in some valid state; clearing it makes sure that no fault
    // carries over to the next buffer or trips the check at the end of Parse.
    pendingFaults_.clear();
    events_.push_back(std::move(event));
  }

  // Records the error and returns, so a handler must leave right after calling it. Parse sees
  // failed_ before the next line, which keeps the first error from being overwritten.
  void Fail(unsigned lineNumber, const std::string& what) {
    failed_ = true;
    error_ = std::string(fileName_) + ":" + std::to_string(lineNumber) + ": " + what;
  }

  std::string_view fileName_;
  std::vector<RcSimEvent> events_;
  std::optional<uint32_t> pendingLength_;
  unsigned pendingLengthLine_ = 0;
  std::vector<RcSimFault> pendingFaults_;
  unsigned pendingFaultLine_ = 0;
  RcSimMediaType mediaType_ = RcSimMediaType::kReceiver;
  unsigned typeLine_ = 0;
  std::vector<RcSimFault> broken_;
  bool failed_ = false;
  std::string error_;
};

// The whole file as bytes; false when it cannot be opened or read to its end. On Windows the name
// is in the ANSI code page, as the C runtime's argv and environment give it, and is opened by its
// wide name, with the long-path prefix when it is too long for a plain one.
#ifdef _WIN32
// Wide names live in vectors: std::wstring's members would link libstdc++'s whole wide-string
// instantiation.
bool ReadWholeFile(const std::string& path, std::string* text) {
  if (path.empty() || path.size() > 0x7FFF) return false;
  const int count = static_cast<int>(path.size());
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), count, nullptr, 0);
  if (length <= 0) return false;
  // MultiByteToWideChar is given an explicit length and so writes no terminator; the extra zeroed
  // element supplies it.
  std::vector<wchar_t> name(static_cast<size_t>(length) + 1, L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), count, name.data(), length);
  // The long-path prefix turns off the usual path normalisation, so a name of 248 characters or
  // more is first made absolute.
  if (length >= MAX_PATH - 12) {
    // With no buffer the call returns the size needed including the terminator; the second call
    // returns the length without it. For a 300-character path that is 301, then 300, so written >=
    // full means the result did not fit.
    const DWORD full = GetFullPathNameW(name.data(), 0, nullptr, nullptr);
    if (full == 0) return false;
    constexpr wchar_t kUncPrefix[] = L"\\\\?\\UNC\\";
    constexpr size_t kRoom = std::size(kUncPrefix) - 1;
    // Eight spare elements in front of the path, the length of the UNC prefix, let either prefix
    // be added without moving the path.
    std::vector<wchar_t> absolute(kRoom + full, L'\0');
    wchar_t* const at = absolute.data() + kRoom;
    const DWORD written = GetFullPathNameW(name.data(), full, at, nullptr);
    if (written == 0 || written >= full) return false;
    wchar_t* begin = at;
    if (std::wcsncmp(at, L"\\\\?\\", 4) == 0 || std::wcsncmp(at, L"\\\\.\\", 4) == 0) {
      // Already a device or long-path name.
    } else if (std::wcsncmp(at, L"\\\\", 2) == 0) {
      // \\server\share becomes \\?\UNC\server\share.
      begin = at + 2 - kRoom;
      // The path starts at index 8 and its two leading backslashes fill 8 and 9. The 8-character
      // prefix goes to 2 through 9, overwriting them, so the server name at 10 follows directly.
      std::wmemcpy(absolute.data() + 2, kUncPrefix, kRoom);
    } else {
      begin = at - 4;
      // Copies just the first four characters of the prefix, the part before UNC, to indexes 4
      // through 7, right in front of the drive letter at 8.
      std::wmemcpy(absolute.data() + kRoom - 4, kUncPrefix, 4);
    }
    // The extra 1 takes the terminator along, which CreateFileW needs.
    name.assign(begin, at + written + 1);
  }
  const win32::unique_hfile file(CreateFileW(name.data(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  text->clear();
  char chunk[4096];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr)) return false;
    // A successful read of 0 bytes is how ReadFile reports the end of the file.
    if (read == 0) return true;
    text->append(chunk, read);
  }
}
#else
bool ReadWholeFile(const std::string& path, std::string* text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  text->clear();
  char chunk[4096];
  size_t read = 0;
  while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text->append(chunk, read);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart and must
  // be asked before the file is closed.
  const bool complete = std::ferror(file) == 0;
  std::fclose(file);
  return complete;
}
#endif

}  // namespace

RcSimScript ParseRcSimScript(std::string_view text, std::string_view fileName) {
  return ScriptParser(fileName).Parse(text);
}

RcSimScript LoadRcSimScript(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    RcSimScript script;
    // No line has been parsed yet, so this error carries the path without a line number.
    script.error = path + ": the script cannot be read";
    return script;
  }
  return ParseRcSimScript(text, path);
}
