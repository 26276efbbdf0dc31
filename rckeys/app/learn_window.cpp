// SPDX-License-Identifier: MIT
#include "learn_window.h"

#include <cstdio>

#include "app_window.h"
#include "keymap_file.h"
#include "wide_text.h"

namespace {

// Runs a window that walks the user through the learn steps. The constructor loads the present
// bindings, starts a session from them and builds the window. Key bytes then come in through
// OnRemoteKey and clicks through WindowProc and OnCommand; both change the session, and Refresh
// redraws the list and buttons from session_, current_ and finished_. Only Finish writes the
// keymap, and once finished_ is set no key or click changes the session.
constexpr int kWidth = 460;
constexpr int kHeight = 470;

std::wstring KeyByte(uint8_t key) {
  wchar_t text[8];
  std::swprintf(text, 8, L"0x%02X", key);
  return text;
}

HWND Control(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, int id, int x, int y, int width,
             int height) {
  // For a child window the menu argument carries its id, which GetDlgItem and WM_COMMAND use
  // later.
  HWND control = CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return control;
}

}  // namespace

LearnWindow::LearnWindow(HWND owner, std::string path) : owner_(owner), path_(std::move(path)) {
  current_ = LearnedBindingsOf(LoadKeymapFile(path_).sections);
  session_ = LearnSession(current_);
  Create();
}

LearnWindow::~LearnWindow() {
  // DestroyWindow delivers WM_NCDESTROY before it returns, while this object's members still
  // exist, so WindowProc may still use them.
  if (window_ != nullptr) DestroyWindow(window_);
}

void LearnWindow::Create() {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &LearnWindow::WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = RCKEYS_LEARN_WINDOW_CLASS;
  // The class stays registered after its window closes, so a later Learn window finds it there
  // already; that is no failure.
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
  window_ = CreateWindowExW(0, RCKEYS_LEARN_WINDOW_CLASS, L"rckeys: Learn the remote's buttons",
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                            CW_USEDEFAULT, kWidth, kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) return;
  Control(window_, L"STATIC", (L"Keymap: " + WideFromUtf8(path_)).c_str(), SS_PATHELLIPSIS | SS_NOPREFIX, 0, 12,
          10, 430, 18);
  Control(window_, L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT, kLearnList,
          12, 34, 280, 330);
  Control(window_, L"STATIC", L"", SS_NOPREFIX, kLearnAsked, 306, 34, 136, 40);
  Control(window_, L"STATIC", L"Key: none yet", SS_NOPREFIX, kLearnKey, 306, 82, 136, 18);
  Control(window_, L"BUTTON", L"&Skip", BS_PUSHBUTTON | WS_TABSTOP, kLearnSkip, 306, 116, 110, 26);
  Control(window_, L"BUTTON", L"&Back", BS_PUSHBUTTON | WS_TABSTOP, kLearnBack, 306, 148, 110, 26);
  Control(window_, L"BUTTON", L"&Finish", BS_DEFPUSHBUTTON | WS_TABSTOP, kLearnFinish, 306, 180, 110, 26);
  Control(window_, L"STATIC", L"Press each button on the remote control as it is asked for.", SS_NOPREFIX,
          kLearnStatus, 12, 372, 430, 56);
  const int tabStop = 64;  // dialog units
  SendDlgItemMessageW(window_, kLearnList, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
  Refresh();
  // A keymap that cannot take bindings puts the window straight into its finished state: the
  // reason is shown, keys are displayed but not learned, and the Finish button closes the window.
  // The second Refresh is needed because finished_ changes the marked row and the enabled buttons.
  if (std::string error; !CanLearnInto(path_, &error)) {
    finished_ = true;
    SetText(kLearnStatus, WideFromUtf8(error));
    SetText(kLearnFinish, L"&Close");
    Refresh();
  }
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
}

void LearnWindow::Refresh() {
  HWND list = GetDlgItem(window_, kLearnList);
  // Drawing is held back until the list is full, since it is emptied and refilled on each call and
  // would flicker.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  std::vector<LearnedBinding> learned = session_.Learned();
  for (size_t step = 0; step < kLearnSteps.size(); ++step) {
    std::wstring buttons;
    for (const LearnedBinding& binding : learned) {
      if (binding.action == kLearnSteps[step].action) buttons = KeyByte(binding.key) + L" (new)";
    }
    // The keymap's buttons are listed only when nothing new was learned for this action.
    if (buttons.empty()) {
      for (const LearnedBinding& binding : current_) {
        if (binding.action != kLearnSteps[step].action) continue;
        // A button since moved to another action is no longer this one's.
        bool moved = false;
        // If the keymap binds 0x20 to this action and the session has learned 0x20 for another,
        // this row leaves 0x20 out, and shows a dash when it has no other button.
        for (const LearnedBinding& taken : learned) moved = moved || taken.key == binding.key;
        if (!moved) buttons += (buttons.empty() ? L"" : L", ") + KeyByte(binding.key);
      }
    }
    // Steps are compared by address, so Step must return the element of kLearnSteps itself; a copy
    // would never match and no row would be marked.
    const bool asked = !finished_ && !session_.Done() && &session_.Step() == &kLearnSteps[step];
    std::wstring line = std::wstring(asked ? L"\u25B6 " : L"    ") + WideFromUtf8(kLearnSteps[step].name) + L"\t" +
                        (buttons.empty() ? L"\u2014" : buttons);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (asked) SendMessageW(list, LB_SETCURSEL, step, 0);
  }
  if (finished_ || session_.Done()) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  SetText(kLearnAsked, finished_        ? L"Done."
                       : session_.Done() ? L"Every action asked: Finish writes the keymap."
                                         : L"Press the button for\n" + WideFromUtf8(session_.Step().name));
  EnableWindow(GetDlgItem(window_, kLearnSkip), !finished_ && !session_.Done());
  EnableWindow(GetDlgItem(window_, kLearnBack), !finished_);
}

void LearnWindow::SetText(int control, const std::wstring& text) {
  SetWindowTextW(GetDlgItem(window_, control), text.c_str());
}

void LearnWindow::OnRemoteKey(uint8_t key) {
  if (window_ == nullptr) return;
  // Shown even when the session is done or finished, so the user can still see which byte a button
  // sends.
  SetText(kLearnKey, L"Key: " + KeyByte(key));
  if (finished_ || session_.Done()) return;
  Answer(key);
}

void LearnWindow::Answer(uint8_t key) {
  // Both names are read before Press, which can change the binding and the step; read afterwards,
  // the messages could name the wrong action.
  const std::wstring name = WideFromUtf8(session_.Step().name);
  const std::wstring boundTo = WideFromUtf8(session_.BoundTo(key));
  switch (session_.Press(key)) {
    // The first press of a bound button only warns. The step stays the same, so a second press can
    // move the button here.
    case LearnSession::Answer::kAlreadyBound:
      SetText(kLearnStatus, KeyByte(key) + L" is already bound to " + boundTo +
                                L". Press it again to move it to " + name +
                                L", or another button to keep both.");
      break;
    case LearnSession::Answer::kMoved:
      SetText(kLearnStatus, KeyByte(key) + L" moved from " + boundTo + L" to " + name + L".");
      break;
    case LearnSession::Answer::kBound:
      SetText(kLearnStatus, name + L": " + KeyByte(key) + L".");
      break;
  }
  Refresh();
}

void LearnWindow::OnCommand(int control) {
  switch (control) {
    case kLearnSkip:
      // Tested here although Refresh disables the button, because WM_COMMAND can also be sent
      // without a click.
      if (finished_ || session_.Done()) return;
      SetText(kLearnStatus, WideFromUtf8(session_.Step().name) + L": skipped; its buttons stay as they were.");
      session_.Skip();
      Refresh();
      return;
    case kLearnBack:
      if (finished_) return;
      session_.Back();
      SetText(kLearnStatus, L"Back to " + WideFromUtf8(session_.Step().name) + L".");
      Refresh();
      return;
    case kLearnFinish:
      // The same button has two jobs: the first click writes and shows the result, the next one
      // closes the window.
      if (finished_) {
        DestroyWindow(window_);
        return;
      }
      Finish();
      return;
    default:
      return;
  }
}

void LearnWindow::Finish() {
  std::vector<LearnedBinding> learned = session_.Learned();
  std::wstring result;
  std::string error;
  if (learned.empty()) {
    result = L"No button learned; the keymap is as it was.";
  } else if (!WriteLearnedBindings(path_, learned, &error)) {
    result = L"Nothing written: " + WideFromUtf8(error);
  } else {
    result = L"Wrote " + std::to_wstring(learned.size()) + (learned.size() == 1 ? L" button" : L" buttons") +
             L" to the keymap; every other line is as it was.";
  }
  // Set whether the write succeeded, failed or was not needed, so that the result stays on view
  // until the user closes the window.
  finished_ = true;
  SetText(kLearnStatus, result);
  SetText(kLearnFinish, L"&Close");
  Refresh();
}

LRESULT CALLBACK LearnWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    // Keeps the object pointer that Create passed as the last argument of CreateWindowExW; later
    // messages find their object through it.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<LearnWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE, when no object is attached
  // yet.
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) self->OnCommand(LOWORD(wParam));
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_NCDESTROY:
      // The window's last message. With the pointer cleared nothing reaches the object through
      // this window again, and a null window_ keeps the destructor from destroying it a second
      // time.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      self->window_ = nullptr;
      AppWindow::PostChildEnded(self->owner_);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
