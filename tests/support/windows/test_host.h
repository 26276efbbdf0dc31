// SPDX-License-Identifier: MIT
// What a GoogleTest program needs around the library on its thread: a COM apartment that must
// start, and the keys that a KeyHost took, each checked for the wParam 0 of WM_REMOTE_KEY.
#ifndef QUORLIN_TESTS_SUPPORT_WINDOWS_TEST_HOST_H
#define QUORLIN_TESTS_SUPPORT_WINDOWS_TEST_HOST_H

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include <QuorlinPCIRC.h>

#include "key_host.h"
#include "unique_apartment.h"

// A single-threaded apartment that expects CoInitializeEx to answer S_OK.
class ComApartment : public win32::unique_apartment {
 public:
  ComApartment() : unique_apartment(COINIT_APARTMENTTHREADED) { EXPECT_EQ(S_OK, result()) << "CoInitializeEx"; }
};

// The lParam of every key the host received or has waiting, taking them; checks wParam is 0.
inline std::vector<LPARAM> TakeKeys(KeyHost& host) {
  std::vector<LPARAM> keys;
  for (const ReceivedKey& key : host.TakeReceived()) {
    EXPECT_EQ(0u, key.wParam);
    keys.push_back(key.lParam);
  }
  return keys;
}

#endif
