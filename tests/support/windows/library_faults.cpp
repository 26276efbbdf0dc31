// SPDX-License-Identifier: MIT
#include "library_faults.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace {

// Counts processor and system faults whose address lies in an image of the library, loaded or
// already unloaded. Loader notifications keep a table of address ranges up to date, and a vectored
// exception handler looks each fault's address up in it, then counts and describes the fault or
// ends the process. The two sides share only the global table and counters, through atomics and
// without a lock. The watch call has to come first, since it connects both.
constexpr wchar_t kLibraryName[] = L"QuorlinPCIRC.dll";

// The loader's notification of a module loaded or unloaded, resolved from ntdll: mingw-w64
// declares none of it.
struct UnicodeStringView {
  USHORT Length;  // bytes
  USHORT MaximumLength;
  PWSTR Buffer;
};
// Loaded and unloaded notifications share this layout, so one struct serves both reasons. Field
// order and types must stay as ntdll lays them out.
struct DllNotificationData {
  ULONG Flags;
  const UnicodeStringView* FullDllName;
  const UnicodeStringView* BaseDllName;
  PVOID DllBase;
  ULONG SizeOfImage;
};
constexpr ULONG kDllLoaded = 1;
constexpr ULONG kDllUnloaded = 2;
using DllNotification = VOID(NTAPI*)(ULONG reason, const DllNotificationData* data, PVOID context);
using RegisterDllNotification = LONG(NTAPI*)(ULONG flags, DllNotification notification,
                                             PVOID context, PVOID* cookie);

// One image of the library: where it lies, and whether it is still mapped there. Ranges are
// only added, under the loader lock that serialises the notifications; the exception handler
// reads them from any thread.
enum RangeState : int { kEmpty, kMapped, kUnmapped };
struct ImageRange {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<int> state{kEmpty};
};
constexpr int kMaxRanges = 64;
ImageRange g_ranges[kMaxRanges];
std::atomic<int> g_rangeCount{0};

std::atomic<bool> g_started{false};
// Not atomic: it is written before the handler that reads it is installed.
QuorlinLibraryFaultAction g_action = kQuorlinLibraryFaultCount;
std::atomic<long> g_faults{0};
std::atomic_flag g_describing = ATOMIC_FLAG_INIT;
char g_latest[160];

// Length counts bytes and the text need not end in a null, so it is halved to characters: the
// 16-character name arrives as 32. Case is ignored.
bool IsLibrary(const UnicodeStringView* name) {
  return name && name->Buffer &&
         CompareStringOrdinal(name->Buffer, name->Length / sizeof(wchar_t), kLibraryName, -1,
                              TRUE) == CSTR_EQUAL;
}

// An image that returns to the same addresses takes its old slot again, so repeated loads there do
// not fill the table. Once 64 different ranges are held, a further one is dropped and its faults
// are not counted.
void RecordImage(uintptr_t begin, uintptr_t end) {
  const int count = g_rangeCount.load();
  for (int i = 0; i < count; ++i) {
    if (g_ranges[i].begin.load() == begin && g_ranges[i].end.load() == end) {
      g_ranges[i].state.store(kMapped);
      return;
    }
  }
  if (count == kMaxRanges) return;
  g_ranges[count].begin.store(begin);
  g_ranges[count].end.store(end);
  g_ranges[count].state.store(kMapped);
  // Raised last, so that a handler on another thread never reaches a slot whose bounds are not yet
  // written.
  g_rangeCount.store(count + 1);
}

// A module mapped where an unloaded image of the library lay owns its faults from then on.
void ForgetUnmappedWithin(uintptr_t begin, uintptr_t end) {
  const int count = g_rangeCount.load();
  for (int i = 0; i < count; ++i) {
    // Ranges are half-open: a module at 0x3000 to 0x5000 leaves an unloaded range of 0x1000 to
    // 0x3000 alone, while one starting at 0x2000 clears it.
    if (g_ranges[i].state.load() == kUnmapped && g_ranges[i].begin.load() < end &&
        begin < g_ranges[i].end.load()) {
      g_ranges[i].state.store(kEmpty);
    }
  }
}

VOID NTAPI OnDllNotification(ULONG reason, const DllNotificationData* data, PVOID) {
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data->DllBase);
  const uintptr_t end = begin + data->SizeOfImage;
  const bool library = IsLibrary(data->BaseDllName);
  if (reason == kDllLoaded) {
    if (library) {
      RecordImage(begin, end);
    } else {
      ForgetUnmappedWithin(begin, end);
    }
  } else if (reason == kDllUnloaded && library) {
    const int count = g_rangeCount.load();
    for (int i = 0; i < count; ++i) {
      // A slot already unmapped or emptied keeps its state, even if it has the same base.
      if (g_ranges[i].begin.load() == begin && g_ranges[i].state.load() == kMapped) {
        g_ranges[i].state.store(kUnmapped);
      }
    }
  }
}

// The range that holds address, or null.
const ImageRange* RangeOf(uintptr_t address) {
  const int count = g_rangeCount.load();
  for (int i = 0; i < count; ++i) {
    // Unmapped ranges still match, which is how code running on after an unload is caught.
    if (g_ranges[i].state.load() != kEmpty && g_ranges[i].begin.load() <= address &&
        address < g_ranges[i].end.load()) {
      return &g_ranges[i];
    }
  }
  return nullptr;
}

// Raised by the processor or the system, not by a program for its own use: error severity
// without the customer bit (which C++ runtimes' exception codes carry), and the warnings that
// breakpoints, single steps, guard pages and misaligned data raise.
bool IsFault(DWORD code) {
  // 0xC0000005 masks to 0xC0000000 and counts; a C++ exception's 0xE06D7363 masks to 0xE0000000
  // and does not.
  if ((code & 0xE0000000u) == 0xC0000000u) return true;
  switch (code) {
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_SINGLE_STEP:
    case EXCEPTION_GUARD_PAGE:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return true;
    default:
      return false;
  }
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  const uintptr_t address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
  if (!IsFault(record->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  const ImageRange* range = RangeOf(address);
  if (range == nullptr) return EXCEPTION_CONTINUE_SEARCH;

  // Counted before the description is attempted, so a fault that finds another thread describing
  // is still counted and only its text is skipped.
  g_faults.fetch_add(1);
  if (!g_describing.test_and_set()) {
    std::snprintf(g_latest, sizeof(g_latest),
                  "exception 0x%08lX at QuorlinPCIRC.dll+0x%lX%s, thread %lu",
                  static_cast<unsigned long>(record->ExceptionCode),
                  static_cast<unsigned long>(address - range->begin.load()),
                  range->state.load() == kUnmapped ? " (unloaded)" : "",
                  static_cast<unsigned long>(GetCurrentThreadId()));
    if (g_action == kQuorlinLibraryFaultExit) {
      // Large enough for the 15-character prefix, at most 159 characters of description and the
      // newline, so length never exceeds what the buffer holds.
      char line[200];
      const int length = std::snprintf(line, sizeof(line), "library fault: %s\n", g_latest);
      DWORD written = 0;
      WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
      TerminateProcess(GetCurrentProcess(), kQuorlinLibraryFaultExitCode);
    }
    g_describing.clear();
  }
  // The search goes on in every case, so the program's own handlers run as they would without the
  // watch.
  return EXCEPTION_CONTINUE_SEARCH;
}

void RecordLoadedLibrary() {
  const HMODULE module = GetModuleHandleW(kLibraryName);
  if (module == nullptr) return;
  // A module handle is the image's base address, where its headers start.
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      reinterpret_cast<const BYTE*>(module) + dos->e_lfanew);
  const uintptr_t begin = reinterpret_cast<uintptr_t>(module);
  RecordImage(begin, begin + nt->OptionalHeader.SizeOfImage);
}

}  // namespace

extern "C" int QuorlinLibraryFaultsWatch(enum QuorlinLibraryFaultAction action) {
  static int notified = 0;
  // Later calls change nothing and return the first call's result.
  if (g_started.exchange(true)) return notified;
  g_action = action;
  const auto registerNotification = reinterpret_cast<RegisterDllNotification>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrRegisterDllNotification")));
  PVOID cookie = nullptr;
  notified = registerNotification != nullptr &&
             registerNotification(0, &OnDllNotification, nullptr, &cookie) >= 0;
  // Follows the registration so that no load falls between the two; an image seen by both lands in
  // one slot.
  RecordLoadedLibrary();
  // The 1 puts this handler ahead of those already registered. Vectored handlers run before
  // frame-based ones, so a fault that a caller later swallows has been counted by then.
  AddVectoredExceptionHandler(1, &OnException);
  return notified;
}

extern "C" long QuorlinLibraryFaultsCount(void) { return g_faults.load(); }

extern "C" const char* QuorlinLibraryFaultsLatest(void) {
  return g_faults.load() ? g_latest : "";
}
