// The quillet program itself on a pseudo-terminal: the main window where it belongs, typing
// and Tab, and every way out leaving the terminal in its normal state.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include "harness/form_cells.h"
#include "harness/pty_session.h"
#include "mainfrm/names.h"
#include "support/program_session.h"

namespace {

using e2e::PtySession;

namespace names = mainfrm::names;

// Runs the quillet binary on a 25 by 80 pseudo-terminal and judges it from outside, by its cells,
// cursor, mouse mode and exit status. The fixture owns the session, and its SetUp holds each test
// back until the captions are drawn and the caret is in place, so no key or click reaches a
// half-drawn window. Expected positions are looked up by control name, so the checks follow the
// form's layout. Tests that end the program wait for its exit before asking what state the
// terminal was left in.
const forms::Rect kText2 = e2e::main_window_control(names::kSpecificationField);
const forms::Rect kText3 = e2e::main_window_control(names::kDescriptionFileField);
const forms::Rect kQuit = e2e::main_window_control(names::kQuitButton);

enum class Placing { kRight, kCentre, kInside };

// A caption and how it stands in its control's cells: right-aligned, centred, or anywhere
// inside (a button's).
struct Caption {
  std::string_view control;
  std::string_view text;
  Placing placing;
};

constexpr Caption kCaptions[] = {
    {names::kSpecificationLabel, "File Spec:", Placing::kRight},
    {names::kDescriptionFileLabel, "File ID:", Placing::kRight},
    {names::kArchiveListLabel, "Input Files", Placing::kCentre},
    {names::kDescriptionBoxLabel, "Input File ID", Placing::kCentre},
    {names::kGoButton, "Go!", Placing::kInside},
    {names::kBrowseButton, "Browse", Placing::kInside},
    {names::kQuitButton, "Quit", Placing::kInside},
};

// Right-aligned and centred captions must stand at an exact column of the control's top row. With
// left 4 and width 20, the 10 characters of "File Spec:" start at 4 + 20 - 10 = 14 when
// right-aligned, and the 11 of "Input Files" at 4 + 9 / 2 = 8 when centred. Lengths count bytes,
// which equal cells because the captions are ASCII.
bool caption_shows(const PtySession& s, const Caption& caption) {
  const forms::Rect cells = e2e::main_window_control(caption.control);
  const int length = static_cast<int>(caption.text.size());
  switch (caption.placing) {
    case Placing::kRight:
      return s.cells(cells.top, cells.left + cells.width - length, length) == caption.text;
    case Placing::kCentre:
      return s.cells(cells.top, cells.left + (cells.width - length) / 2, length) == caption.text;
    case Placing::kInside:
      break;
  }
  // Reached only for kInside. Each row is searched separately, so a caption broken over two rows
  // does not count.
  for (int row = cells.top; row < cells.top + cells.height; ++row) {
    if (s.cells(row, cells.left, cells.width).find(caption.text) != std::string::npos) return true;
  }
  return false;
}

// Serves as a wait condition, so false means "not yet" until the wait runs out.
bool main_window_shown(const PtySession& s) {
  if (!test_support::main_window_shown(s)) return false;
  for (const Caption& caption : kCaptions) {
    if (!caption_shows(s, caption)) return false;
  }
  return s.cursor().visible && s.cursor().row == kText2.top;  // the caret in Text2
}

class QuilletProgramTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body.
  void SetUp() override { ASSERT_TRUE(session.wait_for(main_window_shown)) << screen(); }

  std::string screen() const { return "\n" + session.screen_text(); }

  // The ASSERT leaves only this helper, not the calling test, so call it as the last step.
  void expect_exit_sane(int code) {
    const e2e::ExitStatus status = session.wait_exit();
    ASSERT_FALSE(status.timed_out) << screen();
    EXPECT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.code, code);
    EXPECT_EQ(session.terminal_problems(), "");
  }

  // Being a member, the session is built before SetUp runs, and anew for each test.
  PtySession session{e2e::SessionOptions{{QUILLET_BINARY}, {}, {}, 25, 80}};
};

TEST_F(QuilletProgramTest, ShowsTheMainWindowInItsColours) {
  const forms::Rect label = e2e::main_window_control(names::kSpecificationLabel);
  const e2e::ScreenCell colon = session.cell(label.top, label.left + label.width - 1);
  EXPECT_EQ(colon.fg, 15);
  EXPECT_EQ(colon.bg, 3);
  const forms::Rect list = e2e::main_window_control(names::kArchiveList);
  const forms::Rect box = e2e::main_window_control(names::kDescriptionBox);
  // Midpoint of the gap: a list ending at 34 and a box starting at 38 give column 36.
  const int between = (list.left + list.width + box.left) / 2;
  EXPECT_EQ(session.cell(list.top + 4, between).bg, 3);  // between the boxes
  for (const forms::Rect& field : {kText2, kText3}) {
    const e2e::ScreenCell cell = session.cell(field.top, field.left + 25);
    EXPECT_EQ(cell.bg, 7) << field.top;
    EXPECT_EQ(cell.fg, 0) << field.top;
  }
  EXPECT_EQ(session.mouse_reports(), e2e::MouseReports::kDrag);
}

TEST_F(QuilletProgramTest, TypingFillsTheFieldAndTabMovesOn) {
  session.send_keys("C:\\ARC\\*.ZIP");
  ASSERT_TRUE(session.wait_for_row(kText2.top, "C:\\ARC\\*.ZIP")) << screen();
  session.tab();
  ASSERT_TRUE(session.wait_for([](const PtySession& s) { return s.cursor().row == kText3.top; }))
      << screen();
  session.send_keys("ids.txt");
  ASSERT_TRUE(session.wait_for_row(kText3.top, "ids.txt")) << screen();
  session.shift_tab();
  EXPECT_TRUE(session.wait_for([](const PtySession& s) { return s.cursor().row == kText2.top; }))
      << screen();
}

TEST_F(QuilletProgramTest, ClickOnQuitEndsWithStatusZero) {
  // One row down is past the button's top frame.
  session.click(kQuit.top + 1, kQuit.left + 6);
  expect_exit_sane(0);
}

TEST_F(QuilletProgramTest, CtrlCBreaksWithStatusZero) {
  session.ctrl_c();
  ASSERT_TRUE(session.wait_for_text("*Break*")) << screen();
  ASSERT_TRUE(session.wait_for_text("Press any key to return to system")) << screen();
  // Keys typed during the short pause after the prompt are thrown away: keep pressing.
  const e2e::ExitStatus status = session.press_until_exit("x");
  ASSERT_FALSE(status.timed_out) << screen();
  EXPECT_TRUE(status.exited) << "signal " << status.signal;
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(session.terminal_problems(), "");
}

TEST_F(QuilletProgramTest, SigtermEndsWithTheTerminalRestored) {
  session.send_signal(SIGTERM);
  const e2e::ExitStatus status = session.wait_exit();
  ASSERT_FALSE(status.timed_out) << screen();
  EXPECT_TRUE(status.exited) << "signal " << status.signal;
  // An exit code of 143 with exited true means the program caught the signal and ended by itself;
  // death by the signal would not count as an exit.
  EXPECT_EQ(status.code, 128 + SIGTERM);
  EXPECT_EQ(session.terminal_problems(), "");
}

}  // namespace
