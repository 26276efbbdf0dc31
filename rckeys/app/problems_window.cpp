// SPDX-License-Identifier: MIT
#include "problems_window.h"

#include <algorithm>
#include <utility>

#include "app_window.h"
#include "keymap_editor.h"
#include "wide_text.h"

namespace {

// The layout at 96 dpi, in pixels of the client area.
constexpr int kMargin = 12;
constexpr int kClientWidth = 600;
constexpr int kClientHeight = 300;
constexpr int kLineHeight = 20;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 28;
constexpr int kListTop = kMargin + kLineHeight + 6;
constexpr int kButtonTop = kClientHeight - kMargin - kButtonHeight;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

std::wstring Title(size_t count) {
  if (count == 0) return L"rckeys: the keymap has no problems";
  return L"rckeys: " + std::to_wstring(count) + (count == 1 ? L" problem in the keymap" : L" problems in the keymap");
}

}  // namespace

std::wstring ProblemRow(const std::string& problem, const std::string& path) {
  if (problem.compare(0, path.size(), path) != 0 || problem.compare(path.size(), 1, ":") != 0) {
    return WideFromUtf8(problem);
  }
  std::string rest = problem.substr(path.size() + 1);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits != 0 && rest.compare(digits, 2, ": ") == 0) {
    return L"Line " + WideFromUtf8(rest.substr(0, digits)) + L": " + WideFromUtf8(rest.substr(digits + 2));
  }
  if (rest.compare(0, 1, " ") == 0) rest.erase(0, 1);
  return WideFromUtf8(rest);
}

ProblemsWindow::ProblemsWindow(HWND owner, std::string path, const std::vector<std::string>& problems)
    : owner_(owner), path_(std::move(path)) {
  if (!RegisterOwnWindowClass(RCKEYS_PROBLEMS_WINDOW_CLASS, &ProblemsWindow::WindowProc)) return;
  window_ = CreateWindowExW(0, RCKEYS_PROBLEMS_WINDOW_CLASS, Title(problems.size()).c_str(), kStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr, GetModuleHandleW(nullptr),
                            this);
  if (window_ == nullptr) return;
  AddControl(window_, L"STATIC", (L"Keymap: " + WideFromUtf8(path_)).c_str(), SS_PATHELLIPSIS | SS_NOPREFIX,
             kProblemsPath);
  AddControl(window_, L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL,
             kProblemsList);
  AddControl(window_, L"BUTTON", L"&Open keymap", BS_DEFPUSHBUTTON | WS_TABSTOP, kProblemsOpen);
  AddControl(window_, L"BUTTON", L"Close", BS_PUSHBUTTON | WS_TABSTOP, kProblemsClose);
  dpi_ = WindowDpi(window_);
  Layout();
  keyboard_ = std::make_unique<DialogKeyboard>(window_);
  Show(problems);
  SetFocus(GetDlgItem(window_, kProblemsOpen));
}

ProblemsWindow::~ProblemsWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

void ProblemsWindow::Show(const std::vector<std::string>& problems) {
  if (window_ == nullptr) return;
  Update(problems);
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
}

void ProblemsWindow::Update(const std::vector<std::string>& problems) {
  if (window_ == nullptr) return;
  SetWindowTextW(window_, Title(problems.size()).c_str());
  HWND list = GetDlgItem(window_, kProblemsList);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  int widest = 0;
  for (const std::string& problem : problems) {
    const std::wstring row = ProblemRow(problem, path_);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    widest = std::max<int>(widest, TextExtent(font_.get(), row.c_str(), 0).cx);
  }
  if (problems.empty()) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"The keymap has no problems."));
  // A row wider than the list scrolls sideways.
  SendMessageW(list, LB_SETHORIZONTALEXTENT, widest + ScaleToDpi(8, dpi_), 0);
}

void ProblemsWindow::Layout() {
  // The controls let go of the old font before it goes, at the end.
  unique_hfont previous = std::move(font_);
  font_ = MessageFont(dpi_);
  HFONT font = font_.get();
  PlaceControl(window_, kProblemsPath, kMargin, kMargin, kClientWidth - 2 * kMargin, kLineHeight, dpi_, font);
  PlaceControl(window_, kProblemsList, kMargin, kListTop, kClientWidth - 2 * kMargin, kButtonTop - 10 - kListTop,
               dpi_, font);
  PlaceControl(window_, kProblemsOpen, kClientWidth - 2 * (kMargin + kButtonWidth) + kMargin, kButtonTop,
               kButtonWidth, kButtonHeight, dpi_, font);
  PlaceControl(window_, kProblemsClose, kClientWidth - kMargin - kButtonWidth, kButtonTop, kButtonWidth,
               kButtonHeight, dpi_, font);
  SendDlgItemMessageW(window_, kProblemsList, LB_SETITEMHEIGHT, 0,
                      MAKELPARAM(TextExtent(font, L"Ag", 0).cy + ScaleToDpi(2, dpi_), 0));
  SIZE size = WindowSizeForClient(ScaleToDpi(kClientWidth, dpi_), ScaleToDpi(kClientHeight, dpi_), kStyle, 0, dpi_);
  SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

LRESULT CALLBACK ProblemsWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<ProblemsWindow>(window, message, lParam);
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return 0;
      if (LOWORD(wParam) == kProblemsOpen) {
        std::string error;
        if (!OpenKeymapInEditor(window, self->path_, &error)) {
          MessageBoxW(window, WideFromUtf8("Cannot open " + self->path_ + ": " + error).c_str(), L"rckeys",
                      MB_OK | MB_ICONWARNING);
        }
      } else if (LOWORD(wParam) == kProblemsClose || LOWORD(wParam) == IDCANCEL) {
        DestroyWindow(window);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DPICHANGED: {
      self->dpi_ = HIWORD(wParam);
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      self->Layout();
      return 0;
    }
    case DM_GETDEFID:
      return DefaultButton(window, kProblemsOpen);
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
