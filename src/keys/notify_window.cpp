// SPDX-License-Identifier: MIT
#include "notify_window.h"

#include <ntsecapi.h>
#include <wrl/client.h>

#include "procedure_stub.h"
#include "pulse_decoder.h"
#include "readable_memory.h"
#include "unique_any.h"

const char kNotifyWindowClassName[] = "KestroveRCWnd";

NotifyWindow* g_notifyWindow = nullptr;

namespace {

// The name under which the library's own stop message is registered.
constexpr char kStopMessageName[] = "QuorlinPCIRC.NotifyWindow.Stop";

LONG g_stopMessage = 0;
// The proof that a stop message is the library's own: random, made at the first window.
WPARAM volatile g_stopProofW = 0;
LPARAM volatile g_stopProofL = 0;
LONG g_stopProofMade = 0;

// Run between the run check and the key's post; tests only.
void (*volatile g_beforeKeyPost)() = nullptr;

// The class's procedure, outside this module; claimed at the first window.
ProcedureStub* volatile g_procedure = nullptr;

void MakeStopProof() {
  if (InterlockedCompareExchange(&g_stopProofMade, 0, 0) != 0) return;
  WPARAM w = 0;
  LPARAM l = 0;
  if (!RtlGenRandom(&w, sizeof(w)) || !RtlGenRandom(&l, sizeof(l))) {
    // Without the system's generator, a weaker mix of the time and an address of this process.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    w = static_cast<WPARAM>(now.QuadPart) ^ reinterpret_cast<WPARAM>(&now);
    l = static_cast<LPARAM>(GetTickCount64() * 0x9E3779B97F4A7C15ull) ^ reinterpret_cast<LPARAM>(&w);
  }
  // Never zero, which is what a forger tries first.
  g_stopProofW = w | 1;
  g_stopProofL = l | 1;
  InterlockedExchange(&g_stopProofMade, 1);
}

bool IsStopProof(WPARAM wParam, LPARAM lParam) {
  return InterlockedCompareExchange(&g_stopProofMade, 0, 0) != 0 && wParam == g_stopProofW &&
         lParam == g_stopProofL;
}

// A count that does not fit a LONG is no buffer length; it must not wrap to one.
LONG NotificationLength(LPARAM lParam) {
  return (lParam >= 0 && lParam <= 0x7FFFFFFF) ? static_cast<LONG>(lParam) : -1;
}

// Any thread or process on the desktop can send the message number; only a buffer of this
// process is read.
const BYTE* NotificationSamples(WPARAM wParam, LONG length) {
  const BYTE* samples = reinterpret_cast<const BYTE*>(wParam);
  if (length != kPulseBufferBytes || !IsReadableMemory(samples, static_cast<size_t>(length))) {
    return nullptr;
  }
  return samples;
}

bool IsOwnedByThisThread(HWND window) {
  return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

// A window of the class, of this module, in this process.
bool IsWindowOfThisModule(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) return false;
  if (reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)) != g_module) return false;
  char name[sizeof(kNotifyWindowClassName) + 1] = {};
  GetClassNameA(window, name, sizeof(name));
  return lstrcmpA(name, kNotifyWindowClassName) == 0;
}

BOOL CALLBACK RetireWindow(HWND window, LPARAM) {
  if (!IsWindowOfThisModule(window)) return TRUE;
  if (IsOwnedByThisThread(window)) {
    DestroyWindow(window);
  } else {
    // Only its owner can destroy it. Its procedure is the stub, which reaches this module no
    // more once it is detached; WM_CLOSE reaches DefWindowProcA there, which destroys it.
    PostMessageA(window, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

BOOL CALLBACK TakeOverClass(HWND window, LPARAM procedure) {
  if (!IsWindowOfThisModule(window)) return TRUE;
  SetClassLongPtrA(window, GCLP_WNDPROC, procedure);
  return FALSE;
}

// A class of the name left with another procedure (an earlier load's stub, after an unload that
// could not unregister it): replaced when no window of it is left, else its procedure is set to this one's
// through one of its windows, so that no new window reaches the old one.
void ReplaceForeignClass(const WNDCLASSEXA& windowClass) {
  WNDCLASSEXA existing = {};
  existing.cbSize = sizeof(existing);
  if (!GetClassInfoExA(g_module, kNotifyWindowClassName, &existing)) return;
  if (existing.lpfnWndProc == windowClass.lpfnWndProc) return;
  if (UnregisterClassA(kNotifyWindowClassName, g_module)) {
    RegisterClassExA(&windowClass);
  } else {
    EnumWindows(&TakeOverClass, reinterpret_cast<LPARAM>(windowClass.lpfnWndProc));
  }
}

}  // namespace

NotifyWindow::NotifyWindow() { g_notifyWindow = this; }

NotifyWindow::~NotifyWindow() {
  if (g_notifyWindow == this) g_notifyWindow = nullptr;
}

WNDPROC NotifyWindow::ClassProcedure() {
  if (ProcedureStub* claimed = g_procedure) return claimed->Procedure();
  ProcedureStub* const stub = ProcedureStub::Claim(&NotifyWindow::HandleMessage);
  if (stub == nullptr) return nullptr;
  // Two first windows on two threads: one claim serves the module, the other is given back.
  if (InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&g_procedure), stub, nullptr) != nullptr) {
    stub->Detach();
    stub->Release();
  }
  return g_procedure->Procedure();
}

BOOL NotifyWindow::CreateNotifyWindow() {
  const WNDPROC procedure = ClassProcedure();
  if (procedure == nullptr) return FALSE;
  MakeStopProof();
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = g_module;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = kNotifyWindowClassName;
  if (!RegisterClassExA(&windowClass)) ReplaceForeignClass(windowClass);
  if (InterlockedCompareExchange(&g_stopMessage, 0, 0) == 0) {
    InterlockedExchange(&g_stopMessage, static_cast<LONG>(RegisterWindowMessageA(kStopMessageName)));
  }

  DestroyNotifyWindow();
  const HWND created = CreateWindowExA(0, kNotifyWindowClassName, "", WS_OVERLAPPEDWINDOW,
                                       CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr,
                                       g_module, nullptr);
  const auto hold = win32::LockExclusive(&lock_);
  window_ = created;
  return created != nullptr;
}

void NotifyWindow::DestroyNotifyWindow() {
  const HWND window = GetWindow();
  if (window == nullptr) return;
  if (IsWindow(window) && !IsOwnedByThisThread(window)) {
    // Only the owner can destroy it; the message is the library's own, so that no host loop or
    // hook takes it for a WM_CLOSE of its own.
    PostMessageA(window, StopMessage(), g_stopProofW, g_stopProofL);
    return;
  }
  DestroyWindow(window);
  // WM_NCDESTROY forgets it; so does a window that went with its thread.
  if (!IsWindow(window)) ForgetWindow(window);
}

void NotifyWindow::ForgetWindow(HWND window) {
  // Compare and clear: a newer window stored meanwhile by another thread stays.
  const auto hold = win32::LockExclusive(&lock_);
  if (window_ == window) window_ = nullptr;
}

HWND NotifyWindow::GetWindow() const {
  const auto hold = win32::LockShared(&lock_);
  return window_;
}

UINT NotifyWindow::GetNotifyMessage() const {
  const auto hold = win32::LockShared(&lock_);
  return notifyMessage_;
}

void NotifyWindow::SetNotifyMessage(UINT message) {
  const auto hold = win32::LockExclusive(&lock_);
  notifyMessage_ = message;
}

HWND NotifyWindow::GetHostWindow() const {
  const auto hold = win32::LockShared(&lock_);
  return hostWindow_;
}

void NotifyWindow::SetHostWindow(HWND host) {
  const auto hold = win32::LockExclusive(&lock_);
  hostWindow_ = host;
}

IKsPropertySet* NotifyWindow::GetPropertySet() const {
  const auto hold = win32::LockShared(&lock_);
  return propertySet_;
}

void NotifyWindow::SetPropertySet(IKsPropertySet* propertySet) {
  const auto hold = win32::LockExclusive(&lock_);
  propertySet_ = propertySet;
}

void NotifyWindow::ForgetReceiver() {
  const auto hold = win32::LockExclusive(&lock_);
  propertySet_ = nullptr;
  notifyMessage_ = 0;
  ++run_;
}

UINT NotifyWindow::StopMessage() {
  return static_cast<UINT>(InterlockedCompareExchange(&g_stopMessage, 0, 0));
}

bool NotifyWindow::HandleNotification(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Held until the re-arm is done, whoever forgets the receiver meanwhile.
  Microsoft::WRL::ComPtr<IKsPropertySet> device;
  unsigned run = 0;
  {
    const auto hold = win32::LockShared(&lock_);
    if (window != window_ || notifyMessage_ == 0 || message != notifyMessage_) return false;
    device = propertySet_;
    run = run_;
  }
  ReArm(device.Get());
  const LONG length = NotificationLength(lParam);
  // Checked and posted under the lock: a stop that returns has either seen the key posted or
  // ended the run before it could be.
  const auto hold = win32::LockShared(&lock_);
  if (run_ == run) {
    if (g_beforeKeyPost != nullptr) g_beforeKeyPost();
    DeliverKeyTo(hostWindow_, NotificationSamples(wParam, length), length);
  }
  return true;
}

void NotifyWindow::SetBeforeKeyPostForTesting(void (*seam)()) { g_beforeKeyPost = seam; }

BOOL CALLBACK NotifyWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const UINT stop = StopMessage();
  if (stop != 0 && message == stop) {
    // Any process can post the number; only the library knows the proof. A forged stop is
    // handled like any other message.
    if (!IsStopProof(wParam, lParam)) return FALSE;
    DestroyWindow(window);
    return TRUE;
  }
  NotifyWindow* self = g_notifyWindow;
  if (self != nullptr) {
    if (message == WM_NCDESTROY) {
      self->ForgetWindow(window);
    } else {
      self->HandleNotification(window, message, wParam, lParam);
    }
  }
  return FALSE;
}

void NotifyWindow::RetireWindows() { EnumWindows(&RetireWindow, 0); }

void NotifyWindow::DetachProcedure() {
  if (ProcedureStub* stub = g_procedure) stub->Detach();
}

BOOL NotifyWindow::AwaitProcedureExit(DWORD timeoutMs) {
  ProcedureStub* const stub = g_procedure;
  if (stub == nullptr) return TRUE;
  const ULONGLONG start = GetTickCount64();
  while (stub->ThreadsInside() != 0) {
    if (GetTickCount64() - start >= timeoutMs) return FALSE;
    Sleep(1);
  }
  return TRUE;
}

void NotifyWindow::ReleaseProcedure() {
  ProcedureStub* const stub = static_cast<ProcedureStub*>(
      InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&g_procedure), nullptr));
  // With a thread still inside, the stub stays claimed for the life of the process: it counts
  // that thread out when its handler returns.
  if (stub != nullptr && stub->ThreadsInside() == 0) stub->Release();
}

void NotifyWindow::UnregisterWindowClass() { UnregisterClassA(kNotifyWindowClassName, g_module); }
