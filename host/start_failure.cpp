// SPDX-License-Identifier: MIT
#include "start_failure.h"

#include <cstdio>

#include "remote_control_library.h"

namespace {

// Turns a failed start's HRESULT into one line for the user: the code in hexadecimal, then an
// explanation. DescribeStartFailure looks in a fixed table first, whose wording is specific to
// this library, and falls back to the system's text for the code.
struct KnownResult {
  HRESULT result;
  const char* name;
  const char* meaning;
};

// The results InitRemoteControl gives for a start that cannot work on this machine.
constexpr KnownResult kKnownResults[] = {
    {E_FAIL, "E_FAIL",
     "no receiver device is installed, or the library could not create its window or connect "
     "the receiver to the sample dump filter"},
    {E_POINTER, "E_POINTER", "the library could not set itself up when it was loaded"},
    {E_NOINTERFACE, "E_NOINTERFACE",
     "the sample dump filter lacks IDumpNotify, or the graph manager lacks IMediaControl"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "the sample dump filter is not registered"},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", "COM is not initialised on the calling thread"},
};

}  // namespace

std::string DescribeStartFailure(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
  for (const KnownResult& known : kKnownResults) {
    // The first exact match wins, so the system's general wording for a listed code is not used.
    if (known.result == result) return std::string(code) + " (" + known.name + "): " + known.meaning;
  }
  // No insert is passed, so a marker such as %1 in the system's text reads "it".
  std::string text = SystemErrorText(static_cast<DWORD>(result));
  return std::string(code) + ": " + (text.empty() ? "no description known" : text);
}
