// SPDX-License-Identifier: MIT
#include "rcsim_script_source.h"

#include <windows.h>

#include <string>

#include "rcsim_identity.h"

namespace {

// Three keys of a remote with address 0x00, a second apart.
constexpr char kBuiltInScript[] =
    "code 0x00FF0CF3  # key 0x0C\n"
    "wait 1000\n"
    "code 0x00FF18E7  # key 0x18\n"
    "wait 1000\n"
    "code 0x00FF5EA1  # key 0x5E\n";
constexpr char kBuiltInScriptName[] = "built-in script";

}  // namespace

RcSimScript LoadConfiguredScript() {
  // With no buffer the call returns the size needed, terminator included, or 0 when the variable
  // is not set.
  const DWORD length = GetEnvironmentVariableA(kRcSimScriptVariable, nullptr, 0);
  if (length == 0) return ParseRcSimScript(kBuiltInScript, kBuiltInScriptName);
  std::string path(length, '\0');
  const DWORD written = GetEnvironmentVariableA(kRcSimScriptVariable, path.data(), length);
  // A successful copy returns the length without the terminator, so less than length. A value that
  // has grown since the first call returns the larger size needed, and an emptied or removed one
  // returns 0; all of these run the built-in script.
  if (written == 0 || written >= length) return ParseRcSimScript(kBuiltInScript, kBuiltInScriptName);
  path.resize(written);
  return LoadRcSimScript(path);
}
