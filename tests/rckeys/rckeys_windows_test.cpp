// SPDX-License-Identifier: MIT
// rckeys' own windows in this process, as rckeys makes them: the Learn window's and the problems
// window's texts fit their controls at 96, 144 and 192 dpi, Back is off on the first action, and
// closing the Learn window with buttons learned asks first. No remote control: the keys are
// handed to the window as its owner hands them.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "learn_session.h"
#include "learn_window.h"
#include "problems_window.h"
#include "rckeys_run.h"
#include "running_child.h"

namespace {

// An exception inside a window procedure is swallowed by Wine, which carries on: each test
// counts the first-chance exceptions raised in this program's image and expects none.
class FirstChanceExceptions {
 public:
  // The count goes back to zero before the handler is added, so exceptions from an earlier test
  // are not charged to this one. The first argument, 1, puts the handler at the head of the
  // vectored chain.
  FirstChanceExceptions() {
    count_ = 0;
    handler_ = AddVectoredExceptionHandler(1, &FirstChanceExceptions::Seen);
  }
  ~FirstChanceExceptions() { RemoveVectoredExceptionHandler(handler_); }
  FirstChanceExceptions(const FirstChanceExceptions&) = delete;
  FirstChanceExceptions& operator=(const FirstChanceExceptions&) = delete;
  static long Count() { return count_; }

 private:
  // Vectored handlers run before frame-based ones, so an exception that a caller up the stack
  // later swallows is still seen here. It counts when its address lies in this executable; one
  // whose address lies in a DLL does not.
  static LONG CALLBACK Seen(EXCEPTION_POINTERS* exception) {
    HMODULE module = nullptr;
    // FROM_ADDRESS makes the second argument an address instead of a module name, hence the cast.
    // UNCHANGED_REFCOUNT leaves the module's reference count alone, so there is nothing to release
    // afterwards.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(exception->ExceptionRecord->ExceptionAddress), &module) &&
        module == GetModuleHandleW(nullptr)) {
      // The handler serves the whole process and runs on whichever thread raised the exception, so
      // the increment has to be atomic.
      InterlockedIncrement(&count_);
    }
    // Observes only: the exception goes on to whatever would have handled it without this class.
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // Static because a vectored handler gets no context pointer. All objects share it, and making a
  // second one while the first lives would reset the first one's count.
  static inline volatile long count_ = 0;
  void* handler_ = nullptr;
};

// The owner that the windows tell of their end.
class Owner {
 public:
  // A message-only window of the system's STATIC class: it is never shown and needs no window
  // class registered, yet gives a real handle to send messages to.
  Owner() : window_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
  ~Owner() { DestroyWindow(window_); }
  HWND Handle() const { return window_; }

 private:
  HWND window_;
};

// Holds up to 1023 characters and cuts a longer text there. The buffer starts zeroed, so a failed
// read gives an empty string.
std::wstring Text(HWND control) {
  wchar_t text[1024] = {};
  GetWindowTextW(control, text, 1024);
  return text;
}

// After an erase the search resumes at the same index, because the next character has moved into
// it. "&Skip" becomes "Skip".
std::wstring WithoutPrefix(std::wstring text) {
  for (size_t at = text.find(L'&'); at != std::wstring::npos; at = text.find(L'&', at)) text.erase(at, 1);
  return text;
}

// The extent of text in the control's own font: wrapped at width when width is not zero.
SIZE Extent(HWND control, const std::wstring& text, int width) {
  // A fresh DC carries the system font, so measuring without selecting the control's own would
  // give the wrong size. For a control that reports no font, the selection fails and the DC keeps
  // the system font, which is the one such a control draws with.
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT rect = {0, 0, width, 0};
  // DT_CALCRECT draws nothing and only sizes rect. With DT_WORDBREAK the width is the limit to
  // wrap at, but a single word wider than it widens the rectangle. DT_NOPREFIX measures an
  // ampersand as an ordinary character. Line breaks in the text count in both modes.
  DrawTextW(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_NOPREFIX | (width != 0 ? DT_WORDBREAK : 0));
  // The control's font must be out of the DC before the DC is released; the font belongs to the
  // control and is not deleted here.
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

int FontHeight(HWND control) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return metrics.tmHeight;
}

// A client rectangle starts at 0,0, so its right and bottom are the width and the height.
SIZE ClientSize(HWND window) {
  RECT rect = {};
  GetClientRect(window, &rect);
  return {rect.right, rect.bottom};
}

// A static's text, wrapped as the static wraps it, within its client area.
void ExpectStaticHolds(HWND control, const char* what) {
  const std::wstring text = Text(control);
  const SIZE client = ClientSize(control);
  const SIZE extent = Extent(control, text, client.cx);
  // Wrapping keeps lines within the client width, so this fails when one unbreakable word, such as
  // a long path, is wider than the control. Too many lines show up in the height check instead.
  EXPECT_LE(extent.cx, client.cx) << what << ": \"" << Utf8(text) << "\" is wider than its control";
  EXPECT_LE(extent.cy, client.cy) << what << ": \"" << Utf8(text) << "\" takes " << extent.cy << " px of "
                                  << client.cy;
}

// A button's label on one line, with room for its frame.
void ExpectButtonHolds(HWND button) {
  // Extent would measure the ampersand of a keyboard mnemonic as a visible character, so it is
  // taken out first.
  const std::wstring text = WithoutPrefix(Text(button));
  const SIZE client = ClientSize(button);
  const SIZE extent = Extent(button, text, 0);
  // The margins are whole pixels at any DPI: a label 60 px wide needs a client width of at least
  // 68.
  EXPECT_LE(extent.cx + 8, client.cx) << Utf8(text);
  EXPECT_LE(extent.cy + 4, client.cy) << Utf8(text);
}

// Each row of a list: the action's name and its buttons, the tab between them at least two
// average characters, within the list's client area; and rows as tall as the font.
void ExpectListHolds(HWND list) {
  const SIZE client = ClientSize(list);
  const LRESULT rows = SendMessageW(list, LB_GETCOUNT, 0, 0);
  // An empty list would pass the loop without checking anything. A failed ASSERT here leaves this
  // helper, not the calling test.
  ASSERT_GT(rows, 0);
  const int gap = Extent(list, L"nn", 0).cx;
  for (LRESULT row = 0; row < rows; ++row) {
    // LB_GETTEXT is given no buffer size, so the rows must stay below 512 characters.
    wchar_t text[512] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    std::wstring line = text;
    const size_t tab = line.find(L'\t');
    // The two halves are measured apart because the tab's own width depends on tab stops. A name
    // of 90 px, a gap of 14 and buttons of 60 make 164, which with the margin below needs a list
    // 168 px wide.
    const int width = tab == std::wstring::npos
                          ? Extent(list, line, 0).cx
                          : Extent(list, line.substr(0, tab), 0).cx + gap + Extent(list, line.substr(tab + 1), 0).cx;
    EXPECT_LE(width + 4, client.cx) << "row " << row << ": " << Utf8(line);
  }
  EXPECT_GE(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), FontHeight(list));
}

// GetWindowRect answers in screen coordinates. Mapping from null, the screen, to the window makes
// them client coordinates, comparable with ClientSize and independent of where the window stands.
// The 2 is for the two corner points of a RECT.
RECT ChildRect(HWND window, int control) {
  RECT rect = {};
  GetWindowRect(GetDlgItem(window, control), &rect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The layout grows with the DPI: the control's far corner moves out in proportion. The window
// holds it where the screen has room for the window.
void ExpectLayoutGrew(HWND window, int farthest, const RECT& at96, UINT dpi) {
  const RECT now = ChildRect(window, farthest);
  // A right edge at 400 for 96 dpi is expected at 600 for 144 and 800 for 192. The 2 px allow for
  // positions and sizes being rounded separately.
  EXPECT_NEAR(now.right, MulDiv(at96.right, static_cast<int>(dpi), 96), 2);
  EXPECT_NEAR(now.bottom, MulDiv(at96.bottom, static_cast<int>(dpi), 96), 2);
  RECT outer = {};
  GetWindowRect(window, &outer);
  // A window at the system's tracking limit may have been cut to it, and its client area then says
  // nothing about the layout.
  if (outer.right - outer.left < GetSystemMetrics(SM_CXMAXTRACK) &&
      outer.bottom - outer.top < GetSystemMetrics(SM_CYMAXTRACK)) {
    const SIZE client = ClientSize(window);
    EXPECT_LE(now.right, client.cx);
    EXPECT_LE(now.bottom, client.cy);
  }
}

// Stands in for a move to a monitor of another DPI. The suggested rectangle is the current one, so
// growth has to come from the window's own layout. The message is sent, not posted: the new layout
// is in place on return.
void ChangeDpi(HWND window, UINT dpi) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&rect));
}

// Goes straight to the window's procedure, past the button, so it arrives even when the button is
// disabled; the Back test relies on that.
void Click(HWND window, int control) { SendMessageW(window, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED), 0); }

// A keymap whose buttons make the list's widest rows: two buttons on an action, long names.
constexpr char kWideKeymap[] =
    "[keys]\n0x30=VK_PRIOR\n0x35=VK_PRIOR\n0x31=VK_NEXT\n0x36=VK_NEXT\n0x40=VK_VOLUME_DOWN\n0x41=VK_VOLUME_DOWN\n"
    "0x42=VK_VOLUME_DOWN\n";

class RckeysWindowsAtDpi : public testing::TestWithParam<UINT> {
 protected:
  // Runs after the test body's locals are gone, so an exception while the window object is
  // destroyed counts too.
  void TearDown() override { EXPECT_EQ(FirstChanceExceptions::Count(), 0) << "an exception inside rckeys' code"; }

  // Declared before the owner, so the handler is in place before the owner's window is made and is
  // removed after it is destroyed.
  FirstChanceExceptions exceptions_;
  Owner owner_;
};

TEST_P(RckeysWindowsAtDpi, TheLearnWindowsTextsFitItsControls) {
  const UINT dpi = GetParam();
  TempFile keymap(kWideKeymap, ".ini");
  LearnWindow learn(owner_.Handle(), keymap.Path());
  HWND window = learn.Handle();
  ASSERT_NE(window, nullptr);
  // The baseline is taken at a forced 96 dpi, so the result does not hang on the DPI of the
  // machine running the test.
  ChangeDpi(window, 96);
  const RECT at96 = ChildRect(window, kLearnStatus);
  const int font96 = FontHeight(GetDlgItem(window, kLearnAsked));
  ChangeDpi(window, dpi);

  // The layout and its font grow with the DPI alike.
  ExpectLayoutGrew(window, kLearnStatus, at96, dpi);
  // A font 16 px high at 96 dpi must be at least 22 at 144 and 30 at 192.
  EXPECT_GE(FontHeight(GetDlgItem(window, kLearnAsked)), MulDiv(font96, static_cast<int>(dpi), 96) - 2);

  ExpectListHolds(GetDlgItem(window, kLearnList));
  for (int button : {kLearnSkip, kLearnBack, kLearnFinish, kLearnCancel}) ExpectButtonHolds(GetDlgItem(window, button));
  // Every question, each status a step gives, and the end.
  const std::wstring sayings[] = {
      L"0x70 is already bound to Volume down. Press it again to move it to Channel down, or another button to keep "
      L"both.",
      L"Channel down: skipped; its buttons stay as they were.",
      L"Wrote 22 buttons to the keymap; every other line is as it was."};
  // Put into the control directly, to measure these long texts without bringing the window into
  // each state.
  for (const std::wstring& saying : sayings) {
    SetWindowTextW(GetDlgItem(window, kLearnStatus), saying.c_str());
    ExpectStaticHolds(GetDlgItem(window, kLearnStatus), "the status");
  }
  ExpectStaticHolds(GetDlgItem(window, kLearnKey), "the key");
  for (size_t step = 0; step < kLearnSteps.size(); ++step) {
    ASSERT_EQ(Utf8(Text(GetDlgItem(window, kLearnAsked))), std::string("Press the button for\n") + kLearnSteps[step].name);
    ExpectStaticHolds(GetDlgItem(window, kLearnAsked), kLearnSteps[step].name);
    // The codes from 0xA0 up differ from step to step and are not among the keymap's 0x30 to 0x42,
    // so one press is enough to move on. The next pass's ASSERT_EQ proves that it did.
    learn.OnRemoteKey(static_cast<uint8_t>(0xA0 + step));
    ExpectStaticHolds(GetDlgItem(window, kLearnStatus), "the status");
  }
  ExpectStaticHolds(GetDlgItem(window, kLearnAsked), "the end");
  ExpectListHolds(GetDlgItem(window, kLearnList));
  // A WM_CLOSE sent by the program closes without the question, as the ProgramsWmClose case
  // expects, so no message box blocks the test here although buttons were learned.
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(learn.Open());
}

TEST_P(RckeysWindowsAtDpi, TheProblemsWindowsTextsFitItsControls) {
  const UINT dpi = GetParam();
  const std::string path = "C:\\Users\\owner\\AppData\\Roaming\\Quorlin\\rckeys.ini";
  ProblemsWindow problems(owner_.Handle(), path,
                          {path + ":2: unknown key name \"VK_UPP\"", path + ":3: unknown modifier \"crtl\" (ctrl, alt, shift or win)"});
  HWND window = problems.Handle();
  ASSERT_NE(window, nullptr);
  ChangeDpi(window, 96);
  const RECT at96 = ChildRect(window, kProblemsClose);
  ChangeDpi(window, dpi);
  ExpectLayoutGrew(window, kProblemsClose, at96, dpi);
  ExpectStaticHolds(GetDlgItem(window, kProblemsPath), "the path");
  ExpectListHolds(GetDlgItem(window, kProblemsList));
  for (int button : {kProblemsOpen, kProblemsClose}) ExpectButtonHolds(GetDlgItem(window, button));
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(problems.Open());
}

INSTANTIATE_TEST_SUITE_P(Dpi, RckeysWindowsAtDpi, testing::Values(96u, 144u, 192u),
                         [](const testing::TestParamInfo<UINT>& test) { return std::to_string(test.param); });

// The problems window's rows: the path said once above them, each problem by its line.
struct RowCase {
  const char* problem;
  const char* row;
};

class ProblemRows : public testing::TestWithParam<RowCase> {};

TEST_P(ProblemRows, NameTheLineAndNotThePath) {
  EXPECT_EQ(Utf8(ProblemRow(GetParam().problem, "C:\\Keys 2\\rckeys.ini")), GetParam().row);
}

// The path goes only when it matches in full, and "Line" is put in front only of a single number
// followed by a colon. "4:5" and "x" lose the path alone; a different folder or a longer file name
// leaves the text whole.
INSTANTIATE_TEST_SUITE_P(
    Problems, ProblemRows,
    testing::Values(RowCase{"C:\\Keys 2\\rckeys.ini:12: unknown key name \"VK_UPP\"", "Line 12: unknown key name \"VK_UPP\""},
                    RowCase{"C:\\Keys 2\\rckeys.ini: binds no button (an empty keymap)", "binds no button (an empty keymap)"},
                    RowCase{"C:\\Keys 2\\rckeys.ini:4:5: odd", "4:5: odd"},
                    RowCase{"C:\\Keys 2\\rckeys.ini:x: odd", "x: odd"},
                    RowCase{"C:\\Other\\rckeys.ini:3: another file", "C:\\Other\\rckeys.ini:3: another file"},
                    RowCase{"C:\\Keys 2\\rckeys.ini.bak:3: longer path", "C:\\Keys 2\\rckeys.ini.bak:3: longer path"}));

TEST(RckeysLearnWindow, BackIsOffOnTheFirstAction) {
  FirstChanceExceptions exceptions;
  Owner owner;
  TempFile keymap("[keys]\n0x26=VK_UP\n", ".ini");
  LearnWindow learn(owner.Handle(), keymap.Path());
  HWND window = learn.Handle();
  ASSERT_NE(window, nullptr);
  HWND back = GetDlgItem(window, kLearnBack);
  EXPECT_FALSE(IsWindowEnabled(back));
  // A click that comes anyway, as a WM_COMMAND, changes nothing.
  Click(window, kLearnBack);
  EXPECT_EQ(Utf8(Text(GetDlgItem(window, kLearnAsked))), "Press the button for\nUp");
  // A button not yet in the keymap is taken at once and moves the window to the second action,
  // where there is something to go back to.
  learn.OnRemoteKey(0x50);
  EXPECT_TRUE(IsWindowEnabled(back));
  Click(window, kLearnBack);
  EXPECT_EQ(Utf8(Text(GetDlgItem(window, kLearnAsked))), "Press the button for\nUp");
  EXPECT_FALSE(IsWindowEnabled(back));
  EXPECT_EQ(FirstChanceExceptions::Count(), 0);
}

// --- The keyboard, as in a dialog --------------------------------------------------------------

// Keys pressed on the control that has the focus, taken as the program's message loop takes them.
void Press(std::initializer_list<WPARAM> keys) {
  for (WPARAM key : keys) {
    // Read anew for each key, since a Tab before it may have moved the focus.
    HWND focus = GetFocus();
    ASSERT_NE(focus, nullptr) << "nothing has the focus";
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    // The top two bits say that the key was down and is now going up; the low 1 is the repeat
    // count.
    PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
    MSG message;
    // Empties the queue, with the WM_CHAR that TranslateMessage adds, before the next key. There
    // is no IsDialogMessageW call, so Escape, Tab and Enter work only if the window sees to them
    // itself.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

struct KeyboardCase {
  const char* name;
  std::vector<WPARAM> keys;
  bool open;         // afterwards
  const char* asked; // the Learn window's question afterwards, when it is open
  const char* status;
};

class RckeysLearnKeyboard : public testing::TestWithParam<KeyboardCase> {};

TEST_P(RckeysLearnKeyboard, WorksItAsADialog) {
  const KeyboardCase& test = GetParam();
  FirstChanceExceptions exceptions;
  Owner owner;
  TempFile keymap("[keys]\n0x26=VK_UP\n", ".ini");
  LearnWindow learn(owner.Handle(), keymap.Path());
  HWND window = learn.Handle();
  ASSERT_NE(window, nullptr);
  // Gives all cases the same start: Enter alone presses Skip, and one Tab goes from Skip past the
  // disabled Back to Finish.
  SetFocus(GetDlgItem(window, kLearnSkip));
  for (WPARAM key : test.keys) Press({key});
  EXPECT_EQ(learn.Open(), test.open);
  if (test.open) {
    EXPECT_EQ(Utf8(Text(GetDlgItem(window, kLearnAsked))), test.asked);
    EXPECT_EQ(Utf8(Text(GetDlgItem(window, kLearnStatus))), test.status);
  }
  // None of the cases learns a button, so even finishing must leave the file as it was.
  EXPECT_EQ(keymap.Text(), "[keys]\n0x26=VK_UP\n");
  EXPECT_EQ(FirstChanceExceptions::Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RckeysLearnKeyboard,
    testing::Values(KeyboardCase{"EscapeCancels", {VK_ESCAPE}, false, "", ""},
                    KeyboardCase{"EnterOnSkipSkips", {VK_RETURN}, true, "Press the button for\nDown",
                                 "Up: skipped; its buttons stay as they were."},
                    // Tab passes Back, which is off on the first action.
                    KeyboardCase{"TabThenEnterFinishes", {VK_TAB, VK_RETURN}, true, "Done.",
                                 "No button learned; the keymap is as it was."}),
    [](const testing::TestParamInfo<KeyboardCase>& test) { return std::string(test.param.name); });

// The test sets no focus itself: Press fails unless the window took it when it opened.
TEST(RckeysProblemsKeyboard, EscapeCloses) {
  FirstChanceExceptions exceptions;
  Owner owner;
  ProblemsWindow problems(owner.Handle(), "C:\\k.ini", {"C:\\k.ini:2: unknown key name \"VK_UPP\""});
  ASSERT_TRUE(problems.Open());
  Press({VK_ESCAPE});
  EXPECT_FALSE(problems.Open());
  EXPECT_EQ(FirstChanceExceptions::Count(), 0);
}

// --- Closing the Learn window ------------------------------------------------------------------

enum class CloseBy { kCancel, kCloseBox, kWmClose };
// kNone posts nothing, so it suits cases where no question is due. kWmCloseMeanwhile leaves the
// question unanswered and closes the Learn window beneath it.
enum class Answer { kNone, kYes, kNo, kCancel, kWmCloseMeanwhile };

struct CloseCase {
  const char* name;
  int learned;      // buttons learned before the close
  CloseBy by;
  Answer answer;    // to the question, if one comes
  bool asked;
  bool staysOpen;
  bool written;
};

// Answers the question on this thread as it is shown.
class Answerer {
 public:
  // The question is modal and keeps the closing call from returning, so the answer must come from
  // inside, through a hook on this thread. The fields are set before the hook goes in because it
  // reads them. One object at a time: self_ is shared.
  Answerer(Answer answer, HWND learn) {
    self_ = this;
    answer_ = answer;
    learn_ = learn;
    hook_ = SetWindowsHookExW(WH_CBT, &Answerer::Hook, nullptr, GetCurrentThreadId());
  }
  ~Answerer() {
    UnhookWindowsHookEx(hook_);
    self_ = nullptr;
  }
  Answerer(const Answerer&) = delete;
  Answerer& operator=(const Answerer&) = delete;
  const std::wstring& Question() const { return question_; }
  bool Asked() const { return asked_; }

 private:
  static BOOL CALLBACK CollectText(HWND child, LPARAM texts) {
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    // Takes the message text and leaves out the button labels, which belong to children of another
    // class.
    if (lstrcmpiW(className, L"Static") == 0) *reinterpret_cast<std::wstring*>(texts) += Text(child);
    return TRUE;
  }
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && self_ != nullptr) {
      HWND box = reinterpret_cast<HWND>(wParam);
      wchar_t className[16] = {};
      GetClassNameW(box, className, 16);
      // #32770 is the system's class for dialogs, message boxes included. The owner check passes
      // over other dialogs, and asked_ keeps a second activation from answering twice or
      // collecting the text again.
      if (lstrcmpW(className, L"#32770") == 0 && GetWindow(box, GW_OWNER) == self_->learn_ && !self_->asked_) {
        self_->asked_ = true;
        // The dialog's texts are there once it is activated.
        EnumChildWindows(box, &CollectText, reinterpret_cast<LPARAM>(&self_->question_));
        // Posted, because the box is still being activated: the answer waits in the queue until
        // the box's own message loop takes it.
        switch (self_->answer_) {
          case Answer::kYes: PostMessageW(box, WM_COMMAND, IDYES, 0); break;
          case Answer::kNo: PostMessageW(box, WM_COMMAND, IDNO, 0); break;
          case Answer::kCancel: PostMessageW(box, WM_COMMAND, IDCANCEL, 0); break;
          case Answer::kWmCloseMeanwhile: PostMessageW(self_->learn_, WM_CLOSE, 0, 0); break;
          case Answer::kNone: break;
        }
      }
    }
    // A nonzero result would stop the activation, so the next hook's answer is handed back.
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static inline Answerer* self_ = nullptr;
  Answer answer_;
  HWND learn_;
  HHOOK hook_ = nullptr;
  bool asked_ = false;
  std::wstring question_;
};

class RckeysLearnWindowClose : public testing::TestWithParam<CloseCase> {};

TEST_P(RckeysLearnWindowClose, AsksOnlyWhenLearnedButtonsWouldBeLost) {
  const CloseCase& test = GetParam();
  FirstChanceExceptions exceptions;
  Owner owner;
  const std::string old = "; mine\n[keys]\n0x26=VK_UP\n";
  TempFile keymap(old, ".ini");
  LearnWindow learn(owner.Handle(), keymap.Path());
  HWND window = learn.Handle();
  ASSERT_NE(window, nullptr);
  // 0x50 goes to Up and 0x51 to Down. Neither is the 0x26 already in the keymap, so each press is
  // one learned button.
  for (int i = 0; i < test.learned; ++i) learn.OnRemoteKey(static_cast<uint8_t>(0x50 + i));
  {
    // The hook must be there before the close, since the sent message returns only once the
    // question is over. The block's end removes it again.
    Answerer answerer(test.answer, window);
    switch (test.by) {
      case CloseBy::kCancel: Click(window, kLearnCancel); break;
      // This is what a click on the close box sends. Default handling turns it into a WM_CLOSE,
      // yet this route must ask and a bare WM_CLOSE must not, so the window has to tell the two
      // apart.
      case CloseBy::kCloseBox: SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); break;
      case CloseBy::kWmClose: SendMessageW(window, WM_CLOSE, 0, 0); break;
    }
    EXPECT_EQ(answerer.Asked(), test.asked);
    if (test.asked) {
      EXPECT_EQ(Utf8(answerer.Question()),
                test.learned == 1 ? "You learned 1 button that is not in the keymap yet. Write it to the keymap before "
                                    "closing?"
                                  : "You learned " + std::to_string(test.learned) +
                                        " buttons that are not in the keymap yet. Write them to the keymap before "
                                        "closing?");
    }
  }
  EXPECT_EQ(learn.Open(), test.staysOpen);
  if (test.written) {
    EXPECT_NE(keymap.Text(), old);
    EXPECT_NE(keymap.Text().find("0x50=VK_UP"), std::string::npos) << keymap.Text();
  } else {
    // The comparison takes in the comment line too: discarding, staying and an outside WM_CLOSE
    // may not touch a byte of the file.
    EXPECT_EQ(keymap.Text(), old);
  }
  EXPECT_EQ(FirstChanceExceptions::Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RckeysLearnWindowClose,
    testing::Values(CloseCase{"NothingLearned", 0, CloseBy::kCancel, Answer::kNone, false, false, false},
                    CloseCase{"CancelThenWrite", 1, CloseBy::kCancel, Answer::kYes, true, false, true},
                    CloseCase{"CloseBoxThenDiscard", 2, CloseBy::kCloseBox, Answer::kNo, true, false, false},
                    CloseCase{"CloseBoxThenStay", 2, CloseBy::kCloseBox, Answer::kCancel, true, true, false},
                    CloseCase{"ProgramsWmClose", 1, CloseBy::kWmClose, Answer::kNone, false, false, false},
                    CloseCase{"WmCloseWhileAsked", 1, CloseBy::kCancel, Answer::kWmCloseMeanwhile, true, false,
                              false}),
    [](const testing::TestParamInfo<CloseCase>& test) { return std::string(test.param.name); });

}  // namespace
