// SPDX-License-Identifier: MIT
#include "key_host.h"

#include <QuorlinPCIRC.h>

#include "message_pump.h"

namespace {

// Creates a message-only window whose procedure records each key message and notes when a mark is
// dispatched. The waiting methods pump the thread's messages until that recorded state meets their
// condition or time runs out. The object's address travels through window creation into the
// window's user data, which leads the static procedure back to its host.
const wchar_t kKeyHostClassName[] = L"QuorlinE2eKeyHost";
constexpr UINT kMarkMessage = WM_APP + 0x3A;

}  // namespace

KeyHost::KeyHost() {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &KeyHost::WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kKeyHostClassName;
  RegisterClassExW(&windowClass);  // a second host in the process finds the class in place
  window_.reset(CreateWindowExW(0, kKeyHostClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), this));
}

KeyHost::~KeyHost() {
  // window_ is declared first and would be destroyed last; resetting it here lets the messages of
  // its destruction reach the procedure while the other members still exist.
  window_.reset();
}

std::vector<uint8_t> KeyHost::Keys() const {
  std::vector<uint8_t> keys;
  for (const ReceivedKey& received : received_) keys.push_back(received.key);
  return keys;
}

bool KeyHost::PumpUntilKeys(size_t count, DWORD timeoutMs) {
  return PumpUntil([&] { return received_.size() >= count; }, timeoutMs);
}

std::vector<ReceivedKey> KeyHost::TakeReceived() {
  MSG message;
  while (PeekMessageW(&message, window_.get(), WM_REMOTE_KEY, WM_REMOTE_KEY, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
  std::vector<ReceivedKey> taken;
  // The swap leaves received_ empty, so a later PumpUntilKeys counts from zero again.
  taken.swap(received_);
  return taken;
}

void KeyHost::PumpFor(DWORD milliseconds) {
  ::PumpFor(milliseconds);
}

void KeyHost::Mark() {
  marked_ = false;
  PostMessageW(window_.get(), kMarkMessage, 0, 0);
}

bool KeyHost::PumpUntilMarked(DWORD timeoutMs) {
  return PumpUntil([&] { return marked_; }, timeoutMs);
}

LRESULT CALLBACK KeyHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    // Messages that arrive before WM_NCCREATE find no pointer stored and go to the default
    // procedure.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<KeyHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && message == WM_REMOTE_KEY) {
    self->received_.push_back(
        {static_cast<uint8_t>(lParam & 0xFF), wParam, lParam, GetTickCount64(),
         static_cast<DWORD>(GetMessageTime())});
    if (self->onKey_) self->onKey_(static_cast<uint8_t>(lParam & 0xFF));
    return 0;
  }
  if (self != nullptr && message == kMarkMessage) {
    self->marked_ = true;
    // Counts what received_ holds at this moment, so keys already removed by Clear or TakeReceived
    // are left out.
    self->keysBeforeMark_ = self->received_.size();
    return 0;
  }
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  return DefWindowProcW(window, message, wParam, lParam);
}
