// SPDX-License-Identifier: MIT
// Opens the keymap in the user's editor: the handler of INI files for "open", whatever the
// file's own name ends in, and Notepad where no handler takes it.
//
// Thread affinity: a thread in a COM apartment that pumps its messages.
#ifndef QUORLIN_RCKEYS_APP_KEYMAP_EDITOR_H
#define QUORLIN_RCKEYS_APP_KEYMAP_EDITOR_H

#include <windows.h>

#include <string>

// path is UTF-8 and full; owner, if not null, is the window the editor is opened for. False,
// with *error the system's reason, when neither opened it.
bool OpenKeymapInEditor(HWND owner, const std::string& path, std::string* error);

#endif
