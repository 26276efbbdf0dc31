// SPDX-License-Identifier: MIT
#include "learn_window.h"

#include <cstdio>
#include <utility>

#include "app_window.h"
#include "keymap_file.h"
#include "wide_text.h"

namespace {

// The layout at 96 dpi, in pixels of the client area; every length is scaled to the window's DPI.
constexpr int kMargin = 12;
constexpr int kClientWidth = 540;
constexpr int kClientHeight = 456;
constexpr int kPathTop = 10;
constexpr int kLineHeight = 20;
constexpr int kListTop = 36;
constexpr int kListWidth = 312;
constexpr int kListHeight = 330;
constexpr int kColumnLeft = kMargin + kListWidth + 12;
constexpr int kColumnWidth = kClientWidth - kColumnLeft - kMargin;
constexpr int kAskedHeight = 52;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 6;
constexpr int kStatusTop = kListTop + kListHeight + 10;
// The list's second column, the buttons, from its left edge.
constexpr int kListTab = 150;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

std::wstring KeyByte(uint8_t key) {
  wchar_t text[8];
  std::swprintf(text, 8, L"0x%02X", key);
  return text;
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
  if (!RegisterOwnWindowClass(RCKEYS_LEARN_WINDOW_CLASS, &LearnWindow::WindowProc)) return;
  // Made hidden, so that it is sized for the DPI of the monitor it lands on before it is seen.
  window_ = CreateWindowExW(0, RCKEYS_LEARN_WINDOW_CLASS, L"rckeys: Learn the remote's buttons", kStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) return;
  AddControl(window_, L"STATIC", (L"Keymap: " + WideFromUtf8(path_)).c_str(), SS_PATHELLIPSIS | SS_NOPREFIX,
          kLearnPath);
  AddControl(window_, L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT, kLearnList);
  AddControl(window_, L"STATIC", L"", SS_NOPREFIX, kLearnAsked);
  AddControl(window_, L"STATIC", L"Key: none yet", SS_NOPREFIX, kLearnKey);
  AddControl(window_, L"BUTTON", L"&Skip", BS_PUSHBUTTON | WS_TABSTOP, kLearnSkip);
  AddControl(window_, L"BUTTON", L"&Back", BS_PUSHBUTTON | WS_TABSTOP, kLearnBack);
  AddControl(window_, L"BUTTON", L"&Finish", BS_DEFPUSHBUTTON | WS_TABSTOP, kLearnFinish);
  AddControl(window_, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, kLearnCancel);
  AddControl(window_, L"STATIC", L"Press each button on the remote control as it is asked for.", SS_NOPREFIX,
          kLearnStatus);
  dpi_ = WindowDpi(window_);
  Layout();
  Refresh();
  if (std::string error; !CanLearnInto(path_, &error)) {
    finished_ = true;
    SetText(kLearnStatus, WideFromUtf8(error));
    SetText(kLearnFinish, L"&Close");
    Refresh();
  }
  keyboard_ = std::make_unique<DialogKeyboard>(window_);
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  SetFocus(GetDlgItem(window_, finished_ ? kLearnFinish : kLearnSkip));
}

void LearnWindow::Layout() {
  // The controls let go of the old font before it goes, at the end.
  unique_hfont previous = std::move(font_);
  font_ = MessageFont(dpi_);
  auto scale = [&](int length) { return ScaleToDpi(length, dpi_); };
  auto place = [&](int control, int x, int y, int width, int height) {
    PlaceControl(window_, control, x, y, width, height, dpi_, font_.get());
  };
  place(kLearnPath, kMargin, kPathTop, kClientWidth - 2 * kMargin, kLineHeight);
  place(kLearnList, kMargin, kListTop, kListWidth, kListHeight);
  place(kLearnAsked, kColumnLeft, kListTop, kColumnWidth, kAskedHeight);
  place(kLearnKey, kColumnLeft, kListTop + kAskedHeight + 4, kColumnWidth, kLineHeight);
  int y = kListTop + kAskedHeight + 4 + kLineHeight + 12;
  for (int button : {kLearnSkip, kLearnBack, kLearnFinish, kLearnCancel}) {
    place(button, kColumnLeft, y, kButtonWidth, kButtonHeight);
    y += kButtonHeight + kButtonGap;
  }
  place(kLearnStatus, kMargin, kStatusTop, kClientWidth - 2 * kMargin, kClientHeight - kStatusTop - kMargin);
  // The list's tab stops are in quarters of its font's average character width.
  HWND list = GetDlgItem(window_, kLearnList);
  SIZE average = TextExtent(font_.get(), L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 0);
  const int averageWidth = average.cx > 0 ? (average.cx / 26 + 1) / 2 : 1;
  const int tabStop = MulDiv(scale(kListTab), 4, averageWidth);
  SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
  SendMessageW(list, LB_SETITEMHEIGHT, 0, MAKELPARAM(TextExtent(font_.get(), L"Ag", 0).cy + scale(2), 0));
  SIZE size = WindowSizeForClient(scale(kClientWidth), scale(kClientHeight), kStyle, 0, dpi_);
  SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void LearnWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  // Where the system suggests, which keeps it under the user's pointer; its size is the layout's.
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

void LearnWindow::Refresh() {
  HWND list = GetDlgItem(window_, kLearnList);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  std::vector<LearnedBinding> learned = session_.Learned();
  for (size_t step = 0; step < kLearnSteps.size(); ++step) {
    std::wstring buttons;
    for (const LearnedBinding& binding : learned) {
      if (binding.action == kLearnSteps[step].action) buttons = KeyByte(binding.key) + L" (new)";
    }
    if (buttons.empty()) {
      for (const LearnedBinding& binding : current_) {
        if (binding.action != kLearnSteps[step].action) continue;
        // A button since moved to another action is no longer this one's.
        bool moved = false;
        for (const LearnedBinding& taken : learned) moved = moved || taken.key == binding.key;
        if (!moved) buttons += (buttons.empty() ? L"" : L", ") + KeyByte(binding.key);
      }
    }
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
  // Nothing comes before the first action.
  EnableWindow(GetDlgItem(window_, kLearnBack),
               !finished_ && (session_.Done() || &session_.Step() != &kLearnSteps.front()));
  EnableWindow(GetDlgItem(window_, kLearnCancel), !finished_);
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
      if (finished_ || session_.Done()) return;
      SetText(kLearnStatus, WideFromUtf8(session_.Step().name) + L": skipped; its buttons stay as they were.");
      session_.Skip();
      Refresh();
      return;
    case kLearnBack:
      if (finished_ || (!session_.Done() && &session_.Step() == &kLearnSteps.front())) return;
      session_.Back();
      SetText(kLearnStatus, L"Back to " + WideFromUtf8(session_.Step().name) + L".");
      Refresh();
      return;
    case kLearnFinish:
      if (finished_) {
        DestroyWindow(window_);
        return;
      }
      Finish();
      return;
    case kLearnCancel:
    case IDCANCEL:
      if (ConfirmClose()) DestroyWindow(window_);
      return;
    default:
      return;
  }
}

bool LearnWindow::ConfirmClose() {
  const size_t count = session_.Learned().size();
  if (finished_ || count == 0) return true;
  const std::wstring question = L"You learned " + std::to_wstring(count) +
                                (count == 1 ? L" button that is" : L" buttons that are") +
                                L" not in the keymap yet. Write " + (count == 1 ? L"it" : L"them") +
                                L" to the keymap before closing?";
  asking_ = true;
  const int answer = MessageBoxW(window_, question.c_str(), L"rckeys: Learn", MB_YESNOCANCEL | MB_ICONQUESTION);
  asking_ = false;
  // A WM_CLOSE that came meanwhile closed the question: it closes the window, as it always does.
  if (closeRequested_) return true;
  switch (answer) {
    case IDYES:
      Finish();
      // A write that failed stays on screen, with its reason.
      return session_.Learned().empty() || written_;
    case IDNO:
      return true;
    default:
      return false;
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
    written_ = true;
    result = L"Wrote " + std::to_wstring(learned.size()) + (learned.size() == 1 ? L" button" : L" buttons") +
             L" to the keymap; every other line is as it was.";
  }
  finished_ = true;
  SetText(kLearnStatus, result);
  SetText(kLearnFinish, L"&Close");
  Refresh();
}

LRESULT CALLBACK LearnWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<LearnWindow>(window, message, lParam);
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) self->OnCommand(LOWORD(wParam));
      return 0;
    case WM_SYSCOMMAND:
      // The user's close (the close box, Alt+F4, the window menu) asks first.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        if (self->ConfirmClose()) DestroyWindow(window);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (self->asking_) {
        // The question's own loop is on the stack: it is closed first, and the window after it.
        self->closeRequested_ = true;
        if (HWND question = GetLastActivePopup(window); question != window) PostMessageW(question, WM_CLOSE, 0, 0);
        return 0;
      }
      DestroyWindow(window);
      return 0;
    case WM_DPICHANGED:
      self->OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case DM_GETDEFID:
      return DefaultButton(window, kLearnFinish);
    case WM_NCDESTROY:
      self->keyboard_.reset();
      self->window_ = nullptr;
      AppWindow::PostChildEnded(self->owner_);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
