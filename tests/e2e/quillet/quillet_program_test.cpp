// The quillet program itself on a pseudo-terminal: the main window where it belongs, typing
// and Tab, and every way out leaving the terminal in its normal state.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include "harness/pty_session.h"

namespace {

using e2e::PtySession;

// The main window's frame starts at row 2, column 3; controls are placed from the cell
// inside the frame's top-left corner.
constexpr int kInteriorTop = 3;
constexpr int kInteriorLeft = 4;

struct Placed {
  const char* text;
  int top;    // inside the window
  int left;   // of the text itself, inside the window
  int width;  // of the area that must hold it, from left
};

// Labels: "File Spec:" and "File ID:" right-aligned in 12 cells from column 2; the list
// headings centred over 17 and 45 cells.
constexpr Placed kLabels[] = {
    {"File Spec:", 1, 4, 10},
    {"File ID:", 3, 6, 8},
    {"Input Files", 5, 5, 11},
    {"Input File ID", 5, 40, 13},
};
// Buttons: 3 rows by 12 columns from row 16; the caption somewhere inside.
constexpr Placed kButtons[] = {{"Go!", 16, 4, 12}, {"Browse", 16, 30, 12}, {"Quit", 16, 55, 12}};

bool button_shows(const PtySession& s, const Placed& button) {
  for (int row = kInteriorTop + button.top; row < kInteriorTop + button.top + 3; ++row) {
    if (s.cells(row, kInteriorLeft + button.left, button.width).find(button.text) !=
        std::string::npos) {
      return true;
    }
  }
  return false;
}

bool main_window_shown(const PtySession& s) {
  if (s.cells(2, 3, 73).find("Quillet!") == std::string::npos) return false;
  for (const Placed& label : kLabels) {
    if (s.cells(kInteriorTop + label.top, kInteriorLeft + label.left, label.width) != label.text) {
      return false;
    }
  }
  for (const Placed& button : kButtons) {
    if (!button_shows(s, button)) return false;
  }
  return s.cursor().visible && s.cursor().row == kInteriorTop + 1;  // the caret in Text2
}

class QuilletProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(session.wait_for(main_window_shown)) << screen(); }

  std::string screen() const { return "\n" + session.screen_text(); }

  void expect_exit_sane(int code) {
    const e2e::ExitStatus status = session.wait_exit();
    ASSERT_FALSE(status.timed_out) << screen();
    EXPECT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.code, code);
    EXPECT_EQ(session.terminal_problems(), "");
  }

  PtySession session{e2e::SessionOptions{{QUILLET_BINARY}, {}, {}, 25, 80}};
};

TEST_F(QuilletProgramTest, ShowsTheMainWindowInItsColours) {
  const e2e::ScreenCell label = session.cell(kInteriorTop + 1, kInteriorLeft + 4);  // "F"
  EXPECT_EQ(label.fg, 15);
  EXPECT_EQ(label.bg, 3);
  EXPECT_EQ(session.cell(kInteriorTop + 10, kInteriorLeft + 20).bg, 3);  // between the boxes
  for (const int top : {1, 3}) {  // Text2 and Text3, 54 cells from column 15
    const e2e::ScreenCell field = session.cell(kInteriorTop + top, kInteriorLeft + 40);
    EXPECT_EQ(field.bg, 7) << top;
    EXPECT_EQ(field.fg, 0) << top;
  }
  EXPECT_EQ(session.mouse_reports(), e2e::MouseReports::kDrag);
}

TEST_F(QuilletProgramTest, TypingFillsTheFieldAndTabMovesOn) {
  session.send_keys("C:\\ARC\\*.ZIP");
  ASSERT_TRUE(session.wait_for_row(kInteriorTop + 1, "C:\\ARC\\*.ZIP")) << screen();
  session.tab();
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return s.cursor().row == kInteriorTop + 3;
  })) << screen();
  session.send_keys("ids.txt");
  ASSERT_TRUE(session.wait_for_row(kInteriorTop + 3, "ids.txt")) << screen();
  session.shift_tab();
  EXPECT_TRUE(session.wait_for([](const PtySession& s) {
    return s.cursor().row == kInteriorTop + 1;
  })) << screen();
}

TEST_F(QuilletProgramTest, ClickOnQuitEndsWithStatusZero) {
  session.click(kInteriorTop + 17, kInteriorLeft + 55 + 6);
  expect_exit_sane(0);
}

TEST_F(QuilletProgramTest, CtrlCBreaksWithStatusZero) {
  session.ctrl_c();
  ASSERT_TRUE(session.wait_for_text("*Break*")) << screen();
  ASSERT_TRUE(session.wait_for_text("Press any key to return to system")) << screen();
  // Keys typed during the short pause after the prompt are thrown away: keep pressing.
  e2e::ExitStatus status;
  for (int attempt = 0; attempt < 50; ++attempt) {
    session.send_keys("x");
    status = session.wait_exit(std::chrono::milliseconds(200));
    if (!status.timed_out) break;
  }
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
  EXPECT_EQ(status.code, 128 + SIGTERM);
  EXPECT_EQ(session.terminal_problems(), "");
}

}  // namespace
