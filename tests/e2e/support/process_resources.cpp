// SPDX-License-Identifier: MIT
#include "process_resources.h"

#include <windows.h>

#include <cstdio>

namespace {

// Kernel handles are small multiples of 4, handed out lowest free first, so a long run of
// unused values means the table's end.
constexpr ULONG_PTR kHandleStep = 4;
// The run is counted in probes, not in handle values: 4096 misses in a row cover 16384 values, and
// a shorter gap left by closed handles does not end the count.
constexpr unsigned kUnusedRunAtEnd = 4096;

// Asks about each possible handle value in turn and counts those the system knows. A hit restarts
// the run of misses, so the loop ends only after a full run beyond the last open handle.
unsigned long ProbeHandleTable() {
  unsigned long count = 0;
  unsigned unusedRun = 0;
  for (ULONG_PTR value = kHandleStep; unusedRun < kUnusedRunAtEnd; value += kHandleStep) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      unusedRun = 0;
    } else {
      ++unusedRun;
    }
  }
  return count;
}

unsigned long CountHandles() {
  DWORD count = 0;
  // A count of 0 is taken as no answer, even when the call succeeds, and leads to the probe.
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return count;
  return ProbeHandleTable();
}

BOOL CALLBACK CountOwnWindow(HWND window, LPARAM counter) {
  DWORD process = 0;
  // If the window is gone by now, process stays 0 and matches no process id of ours.
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId()) ++*reinterpret_cast<unsigned long*>(counter);
  // TRUE keeps EnumWindows going, also after a window of another process.
  return TRUE;
}

unsigned long CountWindows() {
  unsigned long count = 0;
  EnumWindows(&CountOwnWindow, reinterpret_cast<LPARAM>(&count));
  // Message-only windows are not top-level windows to EnumWindows.
  for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window != nullptr;
       window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
    CountOwnWindow(window, reinterpret_cast<LPARAM>(&count));
  }
  return count;
}

}  // namespace

ProcessResources MeasureProcessResources() {
  ProcessResources resources;
  resources.handles = CountHandles();
  resources.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  resources.windows = CountWindows();
  return resources;
}

std::string ProcessResources::ToString() const {
  char text[96];
  // Three counts of at most 10 digits and 33 characters of text make 63, so the text is not cut
  // short.
  std::snprintf(text, sizeof(text), "%lu handles, %lu USER objects, %lu windows", handles,
                userObjects, windows);
  return text;
}
