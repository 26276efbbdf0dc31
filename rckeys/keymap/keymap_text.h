// SPDX-License-Identifier: MIT
// The bytes of a keymap file as text: the encodings a keymap may be saved in, turned into the
// UTF-8 that the rest of the keymap language reads, and back again when a file is written in
// its own encoding. Windows-free.
//
//   UTF-16 LE with its byte-order mark, UTF-8 with or without its mark, and ASCII (which is
//   both UTF-8 and every ANSI code page) are read. Anything else (UTF-16 BE, UTF-16 without
//   its mark, an ANSI code page's own characters, broken UTF-8) is refused with a message that
//   says how to save the file.
#ifndef QUORLIN_RCKEYS_KEYMAP_KEYMAP_TEXT_H
#define QUORLIN_RCKEYS_KEYMAP_KEYMAP_TEXT_H

#include <string>
#include <string_view>

enum class KeymapEncoding { kUtf8, kUtf8WithMark, kUtf16Le };

struct KeymapText {
  bool ok = false;
  std::string text;  // UTF-8, without a byte-order mark
  KeymapEncoding encoding = KeymapEncoding::kUtf8;
  std::string lineEnd = "\r\n";  // the file's first line end; CR LF for a file without one
  std::string error;             // when !ok: what the file is, and how to save it instead
};

KeymapText DecodeKeymapText(std::string_view bytes);

// text (UTF-8) as the bytes of a file in encoding, with its byte-order mark where it has one.
std::string EncodeKeymapText(std::string_view text, KeymapEncoding encoding);

#endif
