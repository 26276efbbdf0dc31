// SPDX-License-Identifier: MIT
// A library that faults where the fault watch must see it: inside a window procedure, which
// Wine's message dispatch survives, and in its own code after it was unloaded. Built twice, as
// QuorlinPCIRC.dll in a folder of its own and under another name, for library_faults_test.
#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

constexpr char kClassName[] = "QuorlinFaultFixture";
volatile int* g_nowhere = nullptr;

LRESULT CALLBACK FaultingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) *g_nowhere = 1;
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// A window of this library whose procedure faults at WM_USER; it outlives the library if the
// caller lets it.
extern "C" __declspec(dllexport) HWND CreateFaultingWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = &FaultingProcedure;
  windowClass.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);  // this library's own class
  windowClass.lpszClassName = kClassName;
  RegisterClassA(&windowClass);
  return CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         reinterpret_cast<HINSTANCE>(&__ImageBase), nullptr);
}

// An exception raised for the library's own purposes, which the system handles.
extern "C" __declspec(dllexport) void SayToTheDebugger() { OutputDebugStringA("fault fixture\n"); }
