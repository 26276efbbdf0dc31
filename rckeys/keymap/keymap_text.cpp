// SPDX-License-Identifier: MIT
#include "keymap_text.h"

#include <cstdint>

namespace {

// Turns a keymap file's raw bytes into UTF-8 text and back. Decoding looks for a byte-order mark
// first, then at NUL bytes, then for well-formed UTF-8, and the first test that decides ends it.
// An accepted file leaves through Read, which also notes its first line end; any other leaves
// through Refused, which appends this hint to the message. The encoding kept in the result is what
// the encoder needs to write the text back in the file's own form.
constexpr char kSaveAs[] = "; save it as UTF-8 (or Unicode, UTF-16 LE)";

// The length of the valid UTF-8 sequence at text[i], or 0.
size_t Utf8Sequence(std::string_view text, size_t i) {
  // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and count as
  // ASCII below.
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  unsigned char first = byte(i);
  if (first < 0x80) return 1;
  // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong ASCII, so
  // they get 0.
  size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
  // The size test comes before the continuation bytes are read, so a sequence cut off at the end
  // of the text is refused without reading past it.
  if (length == 0 || first > 0xF4 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  unsigned char second = byte(i + 1);
  if ((first == 0xE0 && second < 0xA0) || (first == 0xED && second >= 0xA0) ||
      (first == 0xF0 && second < 0x90) || (first == 0xF4 && second >= 0x90)) {
    return 0;  // overlong, a surrogate, or past U+10FFFF
  }
  return length;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8Sequence(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// On false, out may already hold the characters before the bad unit.
bool Utf16LeToUtf8(std::string_view bytes, std::string* out) {
  if (bytes.size() % 2 != 0) return false;
  const auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  for (size_t i = 0; i < bytes.size(); i += 2) {
    uint32_t c = unit(i);
    // A low surrogate is valid only as the second half of a pair, which the code below consumes
    // together with the first.
    if (c >= 0xDC00 && c < 0xE000) return false;
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 4 > bytes.size()) return false;
      uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low >= 0xE000) return false;
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    AppendUtf8(*out, c);
  }
  return true;
}

std::string FirstLineEnd(std::string_view text) {
  size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) return "\r\n";
  if (text[end] == '\n') return "\n";
  return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}

KeymapText Refused(std::string error) {
  KeymapText result;
  result.error = std::move(error) + kSaveAs;
  return result;
}

KeymapText Read(std::string text, KeymapEncoding encoding) {
  KeymapText result;
  result.ok = true;
  // Must come before the move below, which leaves text without its content.
  result.lineEnd = FirstLineEnd(text);
  result.text = std::move(text);
  result.encoding = encoding;
  return result;
}

}  // namespace

KeymapText DecodeKeymapText(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE") {
    std::string text;
    if (!Utf16LeToUtf8(bytes.substr(2), &text)) return Refused("is not whole UTF-16 LE text");
    return Read(std::move(text), KeymapEncoding::kUtf16Le);
  }
  if (bytes.substr(0, 2) == "\xFE\xFF") return Refused("is UTF-16 big-endian (Unicode big endian)");
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    if (!IsUtf8(bytes.substr(3))) return Refused("has a UTF-8 mark but is not UTF-8 text");
    return Read(std::string(bytes.substr(3)), KeymapEncoding::kUtf8WithMark);
  }
  // An empty file also has no byte other than NUL, hence the first test: it is read as empty text.
  // NUL is valid UTF-8, so a file of one to three NULs would otherwise be accepted.
  if (!bytes.empty() && bytes.find_first_not_of('\0') == std::string_view::npos) {
    return Refused("holds nothing but NUL bytes (a write cut short?)");
  }
  // UTF-16 without its mark: ASCII characters with a NUL byte beside each.
  size_t oddNuls = 0, evenNuls = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') ++(i % 2 ? oddNuls : evenNuls);
  }
  // Eight bytes holding four ASCII characters have 4 NULs on one side, over the limit of 8 / 4 =
  // 2. Below 4 bytes the limit would be 0, and even a file without NULs would match.
  if (bytes.size() >= 4 && (oddNuls >= bytes.size() / 4 || evenNuls >= bytes.size() / 4)) {
    return Refused("looks like UTF-16 text without its byte-order mark");
  }
  if (!IsUtf8(bytes)) {
    return Refused("is neither UTF-8 nor ASCII (characters of an ANSI code page?)");
  }
  return Read(std::string(bytes), KeymapEncoding::kUtf8);
}

std::string EncodeKeymapText(std::string_view text, KeymapEncoding encoding) {
  switch (encoding) {
    case KeymapEncoding::kUtf8:
      return std::string(text);
    case KeymapEncoding::kUtf8WithMark:
      return "\xEF\xBB\xBF" + std::string(text);
    case KeymapEncoding::kUtf16Le:
      break;
  }
  std::string bytes = "\xFF\xFE";
  const auto unit = [&](uint32_t u) {
    // Little-endian: the low byte goes first, as the decoder reads it.
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  };
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8Sequence(text, i);
    if (length == 0) length = 1;  // the text came from a decoded file; not reached
    auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[i + k])); };
    uint32_t c = length == 1   ? byte(0)
                 : length == 2 ? ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F)
                 : length == 3 ? ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F)
                               : ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                                     (byte(3) & 0x3F);
    // The decoder's sum undone: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D
    // and lower ten bits 0x200 give DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
    i += length;
  }
  return bytes;
}
