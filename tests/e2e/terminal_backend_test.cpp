// The terminal backend on a pseudo-terminal, through a small program that shows a fixed
// screen and writes every event it gets onto it.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "harness/pty_session.h"
#include "support/trimmed.h"

namespace {

using e2e::PtySession;

constexpr int kHistoryTop = 8;
constexpr int kHistoryRows = 12;

using test_support::trimmed;

// The newest lines of the demo's event history, oldest first.
std::vector<std::string> history(const PtySession& session) {
  std::vector<std::string> lines;
  for (int row = kHistoryTop; row < kHistoryTop + kHistoryRows; ++row) {
    std::string line = trimmed(session.row_text(row));
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool history_ends_with(const PtySession& session, const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = history(session);
  if (lines.size() < expected.size()) return false;
  return std::equal(expected.begin(), expected.end(), lines.end() - expected.size());
}

// The demo's whole frame has arrived: curses sends the rows top to bottom and puts the
// caret last.
bool frame_complete(const PtySession& s) {
  return s.row_text(0).starts_with("Backend demo") && s.cell(24, 79).text == "#" &&
         s.cursor().visible && s.cursor().row == 6 && s.cursor().column == 10;
}

class TerminalBackendTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(session.wait_for(frame_complete)) << screen(); }

  std::string screen() const { return "\n" + session.screen_text(); }

  // Waits until the newest events are exactly these.
  void expect_events(const std::vector<std::string>& expected) {
    EXPECT_TRUE(session.wait_for([&](const PtySession& s) {
      return history_ends_with(s, expected);
    })) << "expected last event "
        << expected.back() << screen();
  }

  void expect_normal_exit(int code) {
    const e2e::ExitStatus status = session.wait_exit();
    ASSERT_FALSE(status.timed_out);
    EXPECT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.code, code);
    EXPECT_EQ(session.terminal_problems(), "");
  }

  PtySession session{e2e::SessionOptions{{QUILLET_DEMO_BACKEND}, {}, {}, 25, 80}};
};

TEST_F(TerminalBackendTest, DrawsGlyphsColoursAndCaretAtTheirCells) {
  EXPECT_EQ(session.cell(0, 0).fg, 15);
  EXPECT_EQ(session.cell(0, 0).bg, 1);
  // NUL, ESC, BEL, 1, then block and box-drawing bytes: one glyph per cell, never raw.
  EXPECT_EQ(session.row_text(1).substr(0, 23), "␀←•☺█│╔ß");
  EXPECT_EQ(session.cell(1, 8).text, " ");
  for (int column = 0; column < 8; ++column) {
    EXPECT_EQ(session.cell(1, column).fg, 14) << column;
    EXPECT_EQ(session.cell(1, column).bg, 4) << column;
  }
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(session.cell(2, colour).fg, colour);
    EXPECT_EQ(session.cell(2, colour).bg, 15 - colour);
  }
  EXPECT_EQ(session.cell(24, 79).text, "#");
  EXPECT_EQ(session.cell(24, 79).bg, 7);
  EXPECT_EQ(session.cell(3, 0).fg, 7);
  EXPECT_EQ(session.cell(3, 0).bg, 0);
  EXPECT_TRUE(session.cursor().visible);
  EXPECT_EQ(session.cursor().row, 6);
  EXPECT_EQ(session.cursor().column, 10);
  EXPECT_TRUE(session.on_alternate_screen());
  EXPECT_EQ(session.mouse_reports(), e2e::MouseReports::kDrag);
  EXPECT_TRUE(session.bracketed_paste());
}

TEST_F(TerminalBackendTest, DecodesKeys) {
  struct Case {
    std::function<void(PtySession&)> press;
    std::string event;
  };
  const std::vector<Case> cases = {
      {[](PtySession& s) { s.send_keys("a"); }, "key char 97"},
      {[](PtySession& s) { s.tab(); }, "key tab"},
      {[](PtySession& s) { s.shift_tab(); }, "key backtab"},
      {[](PtySession& s) { s.enter(); }, "key enter"},
      {[](PtySession& s) { s.up(); }, "key up"},
      {[](PtySession& s) { s.down(); }, "key down"},
      {[](PtySession& s) { s.left(); }, "key left"},
      {[](PtySession& s) { s.right(); }, "key right"},
      {[](PtySession& s) { s.home(); }, "key home"},
      {[](PtySession& s) { s.end(); }, "key end"},
      {[](PtySession& s) { s.send_keys("\x1b[5~"); }, "key pageup"},
      {[](PtySession& s) { s.send_keys("\x1b[6~"); }, "key pagedown"},
      {[](PtySession& s) { s.send_keys("\x1b[3~"); }, "key delete"},
      {[](PtySession& s) { s.send_keys("\x1b[2~"); }, "key insert"},
      {[](PtySession& s) { s.send_keys("\x7f"); }, "key backspace"},
      {[](PtySession& s) { s.send_keys("é"); }, "key char 130"},  // code page 437
      {[](PtySession& s) { s.alt('g'); }, "key alt 103"},
      {[](PtySession& s) { s.alt('Q'); }, "key alt 81"},
      {[](PtySession& s) { s.esc(); }, "key esc"},
      {[](PtySession& s) { s.send_keys("z"); }, "key char 122"},  // not taken for Alt+z
      // Other terminals' spellings, whatever TERM says, and modifiers left out.
      {[](PtySession& s) { s.send_keys("\x1b[1~"); }, "key home"},
      {[](PtySession& s) { s.send_keys("\x1b[4~"); }, "key end"},
      {[](PtySession& s) { s.send_keys("\x1b[1;5C"); }, "key right"},
      {[](PtySession& s) { s.send_keys("\x1b[15~"); }, "key function 5"},
      // Sequences nobody knows give nothing, not Esc and characters.
      {[](PtySession& s) { s.send_keys("\x1b[99~\x1bOxy"); }, "key char 121"},
  };
  std::string previous;
  for (const Case& c : cases) {
    c.press(session);
    if (previous.empty()) {
      expect_events({c.event});
    } else {
      expect_events({previous, c.event});
    }
    previous = c.event;
  }
}

TEST_F(TerminalBackendTest, APasteComesAsOneEventOfItsCharacters) {
  EXPECT_TRUE(session.bracketed_paste());
  session.paste("D:\\\x1b[A\r\n");
  expect_events({"paste 68 58 92 91 65 13 10"});
}

TEST_F(TerminalBackendTest, DecodesMouseClicksDoubleClicksDragAndWheel) {
  session.click(10, 20);
  expect_events({"mouse press 10,20 x1", "mouse release 10,20 x1"});
  session.double_click(12, 40);
  expect_events({"mouse press 12,40 x1", "mouse release 12,40 x1", "mouse press 12,40 x2",
                 "mouse release 12,40 x1"});
  session.click(12, 41);  // another cell: a single click again
  expect_events({"mouse press 12,41 x1", "mouse release 12,41 x1"});
  session.drag(3, 5, 7, 9);
  expect_events({"mouse press 3,5 x1", "mouse move 7,9 x1", "mouse release 7,9 x1"});
  session.wheel_up(4, 4);
  session.wheel_down(4, 4);
  expect_events({"mouse wheelup 4,4 x1", "mouse wheeldown 4,4 x1"});
}

TEST_F(TerminalBackendTest, SmallTerminalShowsNoticeUntilEnlarged) {
  session.send_keys("a");
  expect_events({"key char 97"});
  session.resize(24, 80);  // enough: the rows from the top are shown
  expect_events({"key char 97", "resize"});
  EXPECT_TRUE(session.row_text(1).starts_with("␀←•☺█│╔ß")) << screen();
  EXPECT_EQ(session.screen_text().find("at least"), std::string::npos);
  session.resize(20, 60);
  ASSERT_TRUE(session.wait_for_text("at least 80 by 24")) << screen();
  EXPECT_EQ(session.screen_text().find("Backend demo"), std::string::npos);
  session.send_keys("xy");  // nobody sees where they would go: dropped
  session.click(3, 3);
  session.resize(30, 100);
  ASSERT_TRUE(session.wait_for(frame_complete)) << screen();
  expect_events({"key char 97", "resize", "resize", "resize"});
  EXPECT_EQ(session.screen_text().find("at least"), std::string::npos);
  EXPECT_EQ(session.row_text(1).substr(0, 23), "␀←•☺█│╔ß");
  EXPECT_EQ(session.cell(2, 3).fg, 3);
  EXPECT_EQ(session.cell(24, 79).text, "#");
}

TEST_F(TerminalBackendTest, CtrlCAndSigintAreBreakRequests) {
  session.ctrl_c();
  expect_events({"break 0"});
  session.send_signal(SIGINT);
  expect_events({"break 0", "break 2"});
}

TEST_F(TerminalBackendTest, TerminationSignalsEndWithTheTerminalRestored) {
  session.send_signal(SIGTERM);
  expect_normal_exit(10 + SIGTERM);
}

TEST_F(TerminalBackendTest, HangupEndsWithTheTerminalRestored) {
  session.send_signal(SIGHUP);
  expect_normal_exit(10 + SIGHUP);
}

TEST_F(TerminalBackendTest, QuitRestoresTheTerminal) {
  session.send_keys("q");
  expect_normal_exit(0);
}

// Every cell of the frame, glyph and colours, as the terminal shows it.
std::vector<std::string> cells_of(const PtySession& s) {
  std::vector<std::string> cells;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const e2e::ScreenCell cell = s.cell(row, column);
      cells.push_back(std::to_string(row) + "," + std::to_string(column) + " " + cell.text + " " +
                      std::to_string(cell.fg) + "/" + std::to_string(cell.bg));
    }
  }
  return cells;
}

// The rows that the next events rewrite: "last:", "count:" and the history.
bool rewritten_by_events(const std::string& cell) {
  const int row = std::stoi(cell);
  return row == 4 || row == 5 || (row >= kHistoryTop && row < kHistoryTop + kHistoryRows);
}

TEST_F(TerminalBackendTest, ComesBackCellForCellAfterAProgramLeftTheTerminalAnyHow) {
  std::vector<std::string> before = cells_of(session);
  session.send_keys("l");
  ASSERT_TRUE(session.wait_for_text("plain screen")) << screen();
  session.send_keys("typed while away\r");
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return s.on_alternate_screen() && history_ends_with(s, {"key char 108"});
  })) << screen();
  // The program's colours and scroll region are gone; what curses was not told
  // to change is exactly as it was, and what it changed landed where it belongs.
  std::vector<std::string> after = cells_of(session);
  std::erase_if(before, rewritten_by_events);
  std::erase_if(after, rewritten_by_events);
  EXPECT_EQ(after, before);
  EXPECT_EQ(trimmed(session.row_text(5)), "count: 1");
  session.send_keys("x");
  expect_events({"key char 108", "key char 120"});
  EXPECT_EQ(trimmed(session.row_text(5)), "count: 2");
  EXPECT_EQ(session.cell(24, 79).text, "#");
  EXPECT_TRUE(session.cursor().visible);
  EXPECT_EQ(session.cursor().row, 6);
  EXPECT_EQ(session.cursor().column, 10);
  EXPECT_EQ(session.mouse_reports(), e2e::MouseReports::kDrag);
  EXPECT_TRUE(session.bracketed_paste());
  session.send_keys("q");
  expect_normal_exit(0);
}

TEST_F(TerminalBackendTest, LeavesAndReentersTheScreen) {
  session.send_keys("l");
  ASSERT_TRUE(session.wait_for_text("plain screen")) << screen();
  EXPECT_EQ(session.row_text(0).find("plain screen"), 0u);  // cleared and homed first
  EXPECT_EQ(session.terminal_problems(), "");
  session.resize(30, 100);  // while away: the frame comes back whole at the new size
  session.send_keys("typed while away\r");
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return s.on_alternate_screen() && s.cell(2, 15).fg == 15 && frame_complete(s);
  })) << screen();
  expect_events({"key char 108", "resize"});  // the resize is reported once back
  EXPECT_EQ(session.mouse_reports(), e2e::MouseReports::kDrag);
  EXPECT_TRUE(session.bracketed_paste());
  EXPECT_EQ(session.row_text(1).substr(0, 23), "␀←•☺█│╔ß");
  EXPECT_TRUE(session.cursor().visible);
  session.send_keys("q");
  expect_normal_exit(0);
}

}  // namespace
