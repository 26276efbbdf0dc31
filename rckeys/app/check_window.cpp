// SPDX-License-Identifier: MIT
#include "check_window.h"

#include <commdlg.h>
#include <shlobj.h>

#include "app_window.h"
#include "atomic_file.h"
#include "check_report.h"
#include "remote_control_library.h"
#include "unique_any.h"
#include "wide_text.h"

namespace {

// From the check's thread: lParam a std::string* line, or a CheckResult* at the end; the window
// takes them over.
constexpr UINT kLineMessage = WM_APP + 40;
constexpr UINT kFinishedMessage = WM_APP + 41;

// The layout at 96 DPI.
constexpr int kWidth = 720;
constexpr int kHeight = 480;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 28;
constexpr int kStatusHeight = 36;

UINT WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = getDpi != nullptr ? getDpi(window) : 0;
  if (dpi == 0) {
    HDC screen = GetDC(nullptr);
    dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
  }
  return dpi != 0 ? dpi : 96;
}

// The system's message font at the window's DPI.
HFONT MessageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  HDC screen = GetDC(nullptr);
  const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), systemDpi != 0 ? systemDpi : 96);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

std::wstring DocumentsFolder() {
  wchar_t* folder = nullptr;
  std::wstring path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &folder))) path = folder;
  CoTaskMemFree(folder);
  return path;
}

}  // namespace

// What the window and its check's thread share. The thread holds it until it ends; the window
// waits for that before it lets go.
struct CheckWindow::Check {
  HWND window = nullptr;
  std::wstring library;
  CheckLimits limits;
  win32::unique_handle stop;
  win32::unique_handle thread;
};

namespace {

class PostingObserver : public CheckObserver {
 public:
  explicit PostingObserver(HWND window) : window_(window) {}
  void OnLine(const CheckLine& line) override {
    auto* text = new std::string(FormatCheckLine(line));
    if (!PostMessageW(window_, kLineMessage, 0, reinterpret_cast<LPARAM>(text))) delete text;
  }

 private:
  HWND window_;
};

}  // namespace

CheckWindow::CheckWindow(HWND owner, std::wstring library, CheckLimits limits)
    : owner_(owner), library_(std::move(library)), limits_(limits) {
  Create();
  if (window_ != nullptr) Start();
}

CheckWindow::~CheckWindow() {
  StopCheck();
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
}

DWORD WINAPI CheckWindow::CheckThread(void* context) {
  Check& check = *static_cast<Check*>(context);
  // The library needs an apartment-threaded caller whose messages are pumped, as every host.
  if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    SampleWatchSettings settings;
    settings.library = check.library;
    settings.seconds = check.limits.seconds;
    settings.buffers = check.limits.buffers;
    settings.stop = check.stop.get();
    PostingObserver observer(check.window);
    auto* result = new CheckResult(RunReceiverCheck(settings, observer));
    if (!PostMessageW(check.window, kFinishedMessage, 0, reinterpret_cast<LPARAM>(result))) delete result;
    CoUninitialize();
  }
  return 0;
}

void CheckWindow::Start() {
  StopCheck();
  result_.reset();
  text_.clear();
  SetDlgItemTextW(window_, kCheckLines, L"");
  SetDlgItemTextW(window_, kCheckStatus, L"Checking each link from the receiver to the keys\u2026");
  EnableWindow(GetDlgItem(window_, kCheckAgain), FALSE);
  EnableWindow(GetDlgItem(window_, kCheckSave), FALSE);

  check_ = std::make_unique<Check>();
  check_->window = window_;
  check_->library = library_;
  check_->limits = limits_;
  check_->stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  check_->thread.reset(CreateThread(nullptr, 0, &CheckWindow::CheckThread, check_.get(), 0, nullptr));
  if (!check_->thread) {
    check_.reset();
    SetDlgItemTextW(window_, kCheckStatus, L"The check cannot start: the system has no thread for it.");
    EnableWindow(GetDlgItem(window_, kCheckAgain), TRUE);
  }
}

void CheckWindow::StopCheck() {
  if (!check_) return;
  SetEvent(check_->stop.get());
  // The check ends at the event within the time of one link; it posts, never sends, to this
  // thread, so waiting here cannot hold it up.
  WaitForSingleObject(check_->thread.get(), INFINITE);
  check_.reset();
  // Lines it posted meanwhile are dropped with their text.
  MSG message;
  while (window_ != nullptr && PeekMessageW(&message, window_, kLineMessage, kFinishedMessage, PM_REMOVE)) {
    if (message.message == kLineMessage) delete reinterpret_cast<std::string*>(message.lParam);
    if (message.message == kFinishedMessage) delete reinterpret_cast<CheckResult*>(message.lParam);
  }
}

void CheckWindow::Create() {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &CheckWindow::WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = RCKEYS_CHECK_WINDOW_CLASS;
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
  window_ = CreateWindowExW(0, RCKEYS_CHECK_WINDOW_CLASS, L"rckeys: Check the receiver",
                            WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, kWidth, kHeight, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) return;
  dpi_ = WindowDpi(window_);
  font_ = MessageFont(dpi_);
  auto control = [&](const wchar_t* kind, const wchar_t* text, DWORD style, int id) {
    HWND child = CreateWindowExW(kind == std::wstring(L"EDIT") ? WS_EX_CLIENTEDGE : 0, kind, text,
                                 WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  };
  control(L"EDIT", L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, kCheckLines);
  control(L"STATIC", L"", SS_NOPREFIX, kCheckStatus);
  control(L"BUTTON", L"Check &again", BS_PUSHBUTTON | WS_TABSTOP, kCheckAgain);
  control(L"BUTTON", L"&Save report\u2026", BS_PUSHBUTTON | WS_TABSTOP, kCheckSave);
  control(L"BUTTON", L"&Close", BS_DEFPUSHBUTTON | WS_TABSTOP, kCheckClose);
  // The size at this DPI; the layout follows in WM_SIZE.
  RECT frame = {0, 0, Scaled(kWidth), Scaled(kHeight)};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
}

void CheckWindow::Layout() {
  RECT client;
  GetClientRect(window_, &client);
  const int margin = Scaled(kMargin), buttonWidth = Scaled(kButtonWidth), buttonHeight = Scaled(kButtonHeight);
  const int width = client.right - 2 * margin;
  const int buttonsTop = client.bottom - margin - buttonHeight;
  const int statusTop = buttonsTop - margin / 2 - Scaled(kStatusHeight);
  MoveWindow(GetDlgItem(window_, kCheckLines), margin, margin, width, statusTop - margin - margin / 2, TRUE);
  MoveWindow(GetDlgItem(window_, kCheckStatus), margin, statusTop, width, Scaled(kStatusHeight), TRUE);
  const int ids[] = {kCheckAgain, kCheckSave, kCheckClose};
  for (int i = 0; i < 3; ++i) {
    MoveWindow(GetDlgItem(window_, ids[i]), client.right - margin - (3 - i) * buttonWidth - (2 - i) * margin / 2,
               buttonsTop, buttonWidth, buttonHeight, TRUE);
  }
}

void CheckWindow::OnLine(std::string* line) {
  std::unique_ptr<std::string> owned(line);
  text_ += WideFromUtf8(*owned) + L"\r\n";
  HWND lines = GetDlgItem(window_, kCheckLines);
  SetWindowTextW(lines, text_.c_str());
  SendMessageW(lines, EM_SETSEL, text_.size(), text_.size());
  SendMessageW(lines, EM_SCROLLCARET, 0, 0);
}

void CheckWindow::OnFinished(CheckResult* result) {
  result_.reset(result);
  if (check_) WaitForSingleObject(check_->thread.get(), INFINITE);
  check_.reset();
  std::wstring status = L"Every link is ok: the remote's keys reach programs.";
  if (result_->failed) {
    status = L"Link " + std::to_wstring(static_cast<int>(*result_->failed)) + L" (" +
             WideFromUtf8(CheckLinkName(*result_->failed)) + L") has a problem; its line says what to do.";
  }
  SetDlgItemTextW(window_, kCheckStatus, status.c_str());
  EnableWindow(GetDlgItem(window_, kCheckAgain), TRUE);
  EnableWindow(GetDlgItem(window_, kCheckSave), TRUE);
}

bool CheckWindow::SaveReport(const std::wstring& fullPath, std::string* error) const {
  if (!result_) {
    *error = "the check has not ended yet";
    return false;
  }
  return ReplaceFileAtomically(fullPath, BuildCheckReport(*result_, library_), error);
}

void CheckWindow::AskAndSave() {
  // Room for a path of any length the system takes.
  std::wstring file(32768, L'\0');
  const wchar_t name[] = L"QuorlinPCIRC receiver check.txt";
  std::copy(std::begin(name), std::end(name), file.begin());
  const std::wstring folder = DocumentsFolder();
  OPENFILENAMEW ask = {};
  ask.lStructSize = sizeof(ask);
  ask.hwndOwner = window_;
  ask.lpstrFilter = L"Text files (*.txt)\0*.txt\0All files\0*.*\0";
  ask.lpstrFile = file.data();
  ask.nMaxFile = static_cast<DWORD>(file.size());
  ask.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ask.lpstrDefExt = L"txt";
  ask.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  if (!GetSaveFileNameW(&ask)) return;
  file.resize(wcslen(file.c_str()));
  std::string error;
  if (SaveReport(file, &error)) {
    SetDlgItemTextW(window_, kCheckStatus, (L"The report is in " + file).c_str());
  } else {
    MessageBoxW(window_, WideFromUtf8("The report cannot be written: " + error).c_str(), L"rckeys",
                MB_OK | MB_ICONWARNING);
  }
}

void CheckWindow::OnCommand(int control) {
  switch (control) {
    case kCheckAgain:
      if (!check_) Start();
      return;
    case kCheckSave:
      if (result_) AskAndSave();
      return;
    case kCheckClose:
    case IDCANCEL:
      DestroyWindow(window_);
      return;
    default:
      return;
  }
}

LRESULT CALLBACK CheckWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<CheckWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case kLineMessage:
      self->OnLine(reinterpret_cast<std::string*>(lParam));
      return 0;
    case kFinishedMessage:
      self->OnFinished(reinterpret_cast<CheckResult*>(lParam));
      return 0;
    case WM_COMMAND:
      self->OnCommand(LOWORD(wParam));
      return 0;
    case WM_SIZE:
      self->Layout();
      return 0;
    case WM_DPICHANGED: {
      self->dpi_ = HIWORD(wParam);
      HFONT old = self->font_;
      self->font_ = MessageFont(self->dpi_);
      for (int id : {kCheckLines, kCheckStatus, kCheckAgain, kCheckSave, kCheckClose}) {
        SendDlgItemMessageW(window, id, WM_SETFONT, reinterpret_cast<WPARAM>(self->font_), TRUE);
      }
      if (old != nullptr) DeleteObject(old);
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_NCDESTROY: {
      // The check's thread posts to this window; it is stopped first.
      self->StopCheck();
      self->window_ = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (self->owner_ != nullptr) AppWindow::PostChildEnded(self->owner_);
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
