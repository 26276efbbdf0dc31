// SPDX-License-Identifier: MIT
// The note an upgrade leaves for the user between ending this copy of rckeys and starting the
// new one: a volatile value of HKCU\Software\Quorlin\rckeys, "StartAfterUpgrade", naming the
// copy that ran. Volatile, so that a note of an upgrade that never finished goes at logoff.
#ifndef QUORLIN_RCKEYS_SYSTEM_RESTART_NOTE_H
#define QUORLIN_RCKEYS_SYSTEM_RESTART_NOTE_H

extern const wchar_t kRestartNoteKeyPath[];
extern const wchar_t kRestartNoteValueName[];

// Notes that this copy ran; false when the note cannot be written.
bool NoteRestartOfThisCopy();
// Whether a note names this copy; a note of this copy is removed, with its keys once empty. A
// note of another copy stays for that copy.
bool TakeRestartNoteOfThisCopy();

#endif
