// SPDX-License-Identifier: MIT
#include "procedure_stub.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

// The process's page of stubs, made once and found again by later loads.
class ProcedureStubPage {
 public:
  static ProcedureStub* Stubs();

 private:
  static BYTE* Make(DWORD pageSize);
  static void WriteStub(BYTE* code, const ProcedureStub& data, const BYTE* defWindowProcCell);
  static BYTE* Find(DWORD pageSize);
  static void WriteUnwindInfo(BYTE* page);
  static void PublishUnwindInfo(BYTE* page);
};

namespace {

// The class through which later loads find the page: its procedure is the first stub.
constexpr char kDirectoryClassName[] = "QuorlinPCIRC.ProcedureStubs";
constexpr size_t kStubBytes = 128;
// After the stubs in the code page: DefWindowProcA's address, the page's signature, and on x64
// the unwind data of the stubs.
constexpr size_t kDefWindowProcOffset = kProcedureStubs * kStubBytes;
constexpr size_t kSignatureOffset = kDefWindowProcOffset + 8;
constexpr char kSignature[8] = {'Q', 'R', 'C', 'S', 'T', 'U', 'B', '1'};
constexpr size_t kUnwindInfoOffset = kSignatureOffset + sizeof(kSignature);
constexpr size_t kFunctionTableOffset = kUnwindInfoOffset + 16;
// The smallest page of x86 and x64 holds it all; each stub takes 89 bytes at most (x64).
constexpr size_t kRuntimeFunctionBytes = 12;
static_assert(kFunctionTableOffset + kProcedureStubs * kRuntimeFunctionBytes <= 4096, "one code page");

// What this module found or made; the page itself outlives it.
ProcedureStub* volatile g_stubs = nullptr;

// A few bytes of machine code, with the offsets that jumps and RIP-relative operands need.
class Emitter {
 public:
  explicit Emitter(BYTE* at) : start_(at), at_(at) {}
  void Bytes(std::initializer_list<BYTE> bytes) {
    for (BYTE b : bytes) *at_++ = b;
  }
  void Word(uint32_t word) {
    std::memcpy(at_, &word, sizeof(word));
    at_ += sizeof(word);
  }
  // An operand at `target`, as an absolute address (x86) or relative to the instruction's end
  // (x64, where the operand ends the instruction).
  void Absolute(const volatile void* target) {
    Word(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(const_cast<const void*>(target))));
  }
  void RipRelative(const volatile void* target) {
    const auto* at = static_cast<const BYTE*>(const_cast<const void*>(target));
    Word(static_cast<uint32_t>(static_cast<int32_t>(at - (at_ + 4))));
  }
  // A short forward jump whose target is set later by Land.
  BYTE* ShortJump(BYTE opcode) {
    Bytes({opcode, 0});
    return at_ - 1;
  }
  void Land(BYTE* jump) { *jump = static_cast<BYTE>(at_ - (jump + 1)); }
  size_t Offset() const { return static_cast<size_t>(at_ - start_); }

 private:
  BYTE* start_;
  BYTE* at_;
};

}  // namespace

#if defined(_M_X64) || defined(__x86_64__)

// Offset in the stub of the instruction after `sub rsp, 40`, for the unwind data.
size_t g_allocationEnd = 0;

void ProcedureStubPage::WriteStub(BYTE* code, const ProcedureStub& data, const BYTE* defWindowProcCell) {
  Emitter e(code);
  e.Bytes({0xF0, 0xFF, 0x05});  // lock inc dword [rip+inside]
  e.RipRelative(&data.inside_);
  e.Bytes({0x48, 0x8B, 0x05});  // mov rax, [rip+handler]
  e.RipRelative(&data.handler_);
  e.Bytes({0x48, 0x85, 0xC0});  // test rax, rax
  BYTE* const none = e.ShortJump(0x74);  // jz none
  // The arguments are kept in the caller's home space for DefWindowProcA.
  e.Bytes({0x48, 0x89, 0x4C, 0x24, 0x08});  // mov [rsp+8], rcx
  e.Bytes({0x48, 0x89, 0x54, 0x24, 0x10});  // mov [rsp+16], rdx
  e.Bytes({0x4C, 0x89, 0x44, 0x24, 0x18});  // mov [rsp+24], r8
  e.Bytes({0x4C, 0x89, 0x4C, 0x24, 0x20});  // mov [rsp+32], r9
  e.Bytes({0x48, 0x83, 0xEC, 0x28});        // sub rsp, 40: home space, and rsp 16-aligned
  g_allocationEnd = e.Offset();
  e.Bytes({0xFF, 0xD0});                    // call rax
  e.Bytes({0x48, 0x83, 0xC4, 0x28});        // add rsp, 40
  e.Bytes({0x48, 0x8B, 0x4C, 0x24, 0x08});  // mov rcx, [rsp+8]
  e.Bytes({0x48, 0x8B, 0x54, 0x24, 0x10});  // mov rdx, [rsp+16]
  e.Bytes({0x4C, 0x8B, 0x44, 0x24, 0x18});  // mov r8, [rsp+24]
  e.Bytes({0x4C, 0x8B, 0x4C, 0x24, 0x20});  // mov r9, [rsp+32]
  e.Land(none);                             // none: rax is 0 without a handler
  e.Bytes({0xF0, 0xFF, 0x0D});              // lock dec dword [rip+inside]
  e.RipRelative(&data.inside_);
  e.Bytes({0x85, 0xC0});                    // test eax, eax
  BYTE* const defaultProcessing = e.ShortJump(0x74);  // jz defaultProcessing
  e.Bytes({0x31, 0xC0});                    // xor eax, eax
  e.Bytes({0xC3});                          // ret
  e.Land(defaultProcessing);
  e.Bytes({0xFF, 0x25});                    // jmp [rip+DefWindowProcA]
  e.RipRelative(defWindowProcCell);
}

// So that an exception raised in the handler unwinds through the stub to the caller's handlers.
void ProcedureStubPage::WriteUnwindInfo(BYTE* page) {
  const BYTE unwindInfo[8] = {
      0x01,                                       // version 1, no flags
      static_cast<BYTE>(g_allocationEnd),         // size of the prologue
      0x01,                                       // one unwind code
      0x00,                                       // no frame register
      static_cast<BYTE>(g_allocationEnd), 0x42,   // UWOP_ALLOC_SMALL of (4 + 1) * 8 bytes
      0x00, 0x00,                                 // the code array's even padding
  };
  std::memcpy(page + kUnwindInfoOffset, unwindInfo, sizeof(unwindInfo));
  auto* table = reinterpret_cast<RUNTIME_FUNCTION*>(page + kFunctionTableOffset);
  for (size_t i = 0; i < kProcedureStubs; ++i) {
    table[i].BeginAddress = static_cast<DWORD>(i * kStubBytes);
    table[i].EndAddress = static_cast<DWORD>((i + 1) * kStubBytes);
    table[i].UnwindData = static_cast<DWORD>(kUnwindInfoOffset);
  }
}

void ProcedureStubPage::PublishUnwindInfo(BYTE* page) {
  RtlAddFunctionTable(reinterpret_cast<RUNTIME_FUNCTION*>(page + kFunctionTableOffset),
                      static_cast<DWORD>(kProcedureStubs), reinterpret_cast<DWORD64>(page));
}

#elif defined(_M_IX86) || defined(__i386__)

void ProcedureStubPage::WriteStub(BYTE* code, const ProcedureStub& data, const BYTE* defWindowProcCell) {
  Emitter e(code);
  e.Bytes({0xF0, 0xFF, 0x05});  // lock inc dword [inside]
  e.Absolute(&data.inside_);
  e.Bytes({0xA1});              // mov eax, [handler]
  e.Absolute(&data.handler_);
  e.Bytes({0x85, 0xC0});        // test eax, eax
  BYTE* const none = e.ShortJump(0x74);  // jz none
  // lParam, wParam, message, window: each push moves the next argument to the same offset.
  for (int i = 0; i < 4; ++i) e.Bytes({0xFF, 0x74, 0x24, 0x10});  // push dword [esp+16]
  e.Bytes({0xFF, 0xD0});        // call eax (the handler takes its four arguments off)
  e.Land(none);                 // none: eax is 0 without a handler
  e.Bytes({0xF0, 0xFF, 0x0D});  // lock dec dword [inside]
  e.Absolute(&data.inside_);
  e.Bytes({0x85, 0xC0});        // test eax, eax
  BYTE* const defaultProcessing = e.ShortJump(0x74);  // jz defaultProcessing
  e.Bytes({0x31, 0xC0});        // xor eax, eax
  e.Bytes({0xC2, 0x10, 0x00});  // ret 16
  e.Land(defaultProcessing);
  e.Bytes({0xFF, 0x25});        // jmp [DefWindowProcA]
  e.Absolute(defWindowProcCell);
}

// x86 unwinds through the stack's chain of exception records, which the stub leaves alone.
void ProcedureStubPage::WriteUnwindInfo(BYTE*) {}
void ProcedureStubPage::PublishUnwindInfo(BYTE*) {}

#else
#error "The window procedure's stub is written for x86 and x64."
#endif

BYTE* ProcedureStubPage::Make(DWORD pageSize) {
  static_assert(offsetof(ProcedureStub, handler_) == 0, "the stub reads the handler at offset 0");
  static_assert(offsetof(ProcedureStub, inside_) == sizeof(void*), "and the count right after it");
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const FARPROC defWindowProc = user32 != nullptr ? GetProcAddress(user32, "DefWindowProcA") : nullptr;
  if (defWindowProc == nullptr) return nullptr;
  // The code page, then the page of the stubs' counts and handlers.
  auto* page = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * pageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (page == nullptr) return nullptr;
  std::memset(page, 0xCC, pageSize);
  std::memcpy(page + kDefWindowProcOffset, &defWindowProc, sizeof(defWindowProc));
  std::memcpy(page + kSignatureOffset, kSignature, sizeof(kSignature));
  auto* stubs = reinterpret_cast<ProcedureStub*>(page + pageSize);
  for (size_t i = 0; i < kProcedureStubs; ++i) {
    stubs[i].code_ = page + i * kStubBytes;
    WriteStub(stubs[i].code_, stubs[i], page + kDefWindowProcOffset);
  }
  WriteUnwindInfo(page);
  DWORD previous = 0;
  if (!VirtualProtect(page, pageSize, PAGE_EXECUTE_READ, &previous)) {
    VirtualFree(page, 0, MEM_RELEASE);
    return nullptr;
  }
  FlushInstructionCache(GetCurrentProcess(), page, pageSize);
  return page;
}

// The page an earlier load made, if the directory class names one: a private region of this
// process, execute-read, that starts with the stubs and holds the signature of their layout,
// followed by the writable page of their data.
BYTE* ProcedureStubPage::Find(DWORD pageSize) {
  WNDCLASSEXA directory = {};
  directory.cbSize = sizeof(directory);
  if (!GetClassInfoExA(GetModuleHandleW(nullptr), kDirectoryClassName, &directory)) return nullptr;
  auto* page = reinterpret_cast<BYTE*>(directory.lpfnWndProc);
  MEMORY_BASIC_INFORMATION region = {};
  if (VirtualQuery(page, &region, sizeof(region)) != sizeof(region)) return nullptr;
  if (region.AllocationBase != page || region.BaseAddress != page || region.State != MEM_COMMIT ||
      region.Type != MEM_PRIVATE || region.Protect != PAGE_EXECUTE_READ || region.RegionSize != pageSize) {
    return nullptr;
  }
  if (std::memcmp(page + kSignatureOffset, kSignature, sizeof(kSignature)) != 0) return nullptr;
  // And the stubs' counts and handlers right after it, writable.
  if (VirtualQuery(page + pageSize, &region, sizeof(region)) != sizeof(region)) return nullptr;
  if (region.AllocationBase != page || region.State != MEM_COMMIT || region.Protect != PAGE_READWRITE) {
    return nullptr;
  }
  return page;
}

ProcedureStub* ProcedureStubPage::Stubs() {
  if (ProcedureStub* known = g_stubs) return known;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const DWORD pageSize = system.dwPageSize;
  BYTE* page = Find(pageSize);
  if (page == nullptr) {
    BYTE* const made = Make(pageSize);
    if (made == nullptr) return nullptr;
    WNDCLASSEXA directory = {};
    directory.cbSize = sizeof(directory);
    directory.lpfnWndProc = reinterpret_cast<WNDPROC>(made);
    directory.hInstance = GetModuleHandleW(nullptr);
    directory.lpszClassName = kDirectoryClassName;
    BYTE* const published = RegisterClassExA(&directory) ? nullptr : Find(pageSize);
    if (published != nullptr) {
      // Another thread's load published its page first: that one serves the process.
      VirtualFree(made, 0, MEM_RELEASE);
      page = published;
    } else {
      page = made;
      PublishUnwindInfo(made);
    }
  }
  auto* stubs = reinterpret_cast<ProcedureStub*>(page + pageSize);
  InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&g_stubs), stubs, nullptr);
  return g_stubs;
}

ProcedureStub* ProcedureStub::Claim(Handler handler) {
  ProcedureStub* const stubs = ProcedureStubPage::Stubs();
  if (stubs == nullptr || handler == nullptr) return nullptr;
  void* const claim = reinterpret_cast<void*>(handler);
  for (size_t i = 0; i < kProcedureStubs; ++i) {
    ProcedureStub& stub = stubs[i];
    if (InterlockedCompareExchangePointer(&stub.claim_, claim, nullptr) == nullptr) {
      InterlockedExchangePointer(&stub.handler_, claim);
      return &stub;
    }
  }
  return nullptr;
}

WNDPROC ProcedureStub::Procedure() const { return reinterpret_cast<WNDPROC>(code_); }

void ProcedureStub::Detach() { InterlockedExchangePointer(&handler_, nullptr); }

LONG ProcedureStub::ThreadsInside() const {
  return InterlockedCompareExchange(const_cast<volatile LONG*>(&inside_), 0, 0);
}

void ProcedureStub::Release() { InterlockedExchangePointer(&claim_, nullptr); }
