// SPDX-License-Identifier: MIT
// What keeps remote control from starting on this machine, found in the registry and the
// system device enumerator as rckeys' own process sees them and as the other architecture's
// programs see them, and said in the owner's words.
//
// Thread affinity: a thread in a COM apartment.
#ifndef QUORLIN_RCKEYS_APP_RECEIVER_PRESENCE_H
#define QUORLIN_RCKEYS_APP_RECEIVER_PRESENCE_H

#include <windows.h>

#include <string>

enum class MissingPiece {
  kNone,                        // both there: the start failed for another reason
  kReceiver,                    // no receiver device: the card's driver is missing
  kReceiverOfOtherArchitecture, // the receiver is there for the other architecture's programs only
  kDumpFilter,                  // the sample dump filter is not registered
  kDumpFilterOfOtherArchitecture,
};

MissingPiece FindMissingPiece();

struct MissingPieceText {
  std::wstring tip;    // after "rckeys: ", short: "no receiver"
  std::wstring title;  // a balloon's
  std::wstring text;   // its lines broken with '\n'
};
// For piece; failure is InitRemoteControl's result, named when no piece is missing.
MissingPieceText DescribeMissingPiece(MissingPiece piece, HRESULT failure);

#endif
