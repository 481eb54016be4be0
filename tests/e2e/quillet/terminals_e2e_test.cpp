// The quillet program on the terminals users bring: keys spelled as another terminal type
// spells them, a locale that is not UTF-8, a terminal of 80 by 24 or smaller, and a
// bracketed paste.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/form_cells.h"
#include "harness/pty_session.h"
#include "mainfrm/names.h"
#include "support/program_session.h"
#include "support/scratch.h"

namespace {

using e2e::PtySession;

// On 25 rows: the main window's frame at row 2, column 3 (its interior one cell in; Text2's
// text at interior row 1, column 15); the picker declared at row 6, column 10.
constexpr int kMainTop = 2;
constexpr int kMainLeft = 3;
constexpr int kText2Row = kMainTop + 2;
constexpr int kText2Left = kMainLeft + 1 + 15;
constexpr int kPickerTop = 5;  // declared at 6, drawn above the status line
constexpr int kPickerLeft = 10;

bool has(const PtySession& s, int row, int left, int width, std::string_view text) {
  return s.cells(row, left, width).find(text) != std::string::npos;
}

bool text2_shows(const PtySession& s, std::string_view text) {
  return s.cells(kText2Row, kText2Left, static_cast<int>(text.size()) + 1) ==
         std::string(text) + " ";
}

// The picker with its frame's top at row top, whole: caption, lists, buttons, bottom frame.
bool picker_shown_at(const PtySession& s, int top) {
  const int inside = top + 1;
  const int left = kPickerLeft + 1;
  return has(s, top, kPickerLeft, 48, "Select Location") &&
         has(s, inside + 1, left + 25, 18, "B.TXT") && has(s, inside + 4, left + 1, 21, "SUB") &&
         has(s, inside + 15, left + 3, 12, "OK") && has(s, inside + 15, left + 28, 12, "Cancel") &&
         s.cells(top + 18, kPickerLeft, 1) == "└" && s.cells(top + 18, kPickerLeft + 47, 1) == "┘";
}

class TerminalsTest : public ::testing::Test {
 protected:
  TerminalsTest() {
    test_support::write_file(scratch / "b.txt", "");
    std::filesystem::create_directories(scratch / "sub");
  }

  PtySession& start(std::vector<std::string> environment = {}, int rows = 25) {
    e2e::SessionOptions options =
        e2e::on_drive_d(QUILLET_BINARY, scratch.path().string(), std::move(environment));
    options.rows = rows;
    session = std::make_unique<PtySession>(options);
    EXPECT_TRUE(session->wait_for_text("Quit")) << screen();
    return *session;
  }

  std::string screen() const { return session ? "\n" + session->screen_text() : ""; }

  void quit_sane() { test_support::quit(*session); }

  test_support::ScratchFolder scratch;
  std::unique_ptr<PtySession> session;
};

TEST_F(TerminalsTest, HomeAndEndWorkWhateverTheTerminalTypeSays) {
  struct Case {
    std::string term;
    std::string home;  // empty: the key as the emulated terminal sends it
    std::string end;
  };
  const std::vector<Case> cases = {
      {"screen", "", ""},  // its terminfo says ESC [ 1 ~ and ESC [ 4 ~
      {"linux", "", ""},
      {"xterm-256color", "\x1b[1~", "\x1b[4~"},      // tmux's spelling under an xterm TERM
      {"xterm-256color", "\x1b[7~", "\x1b[8~"},      // rxvt's
      {"xterm-256color", "\x1b[1;5H", "\x1b[1;5F"},  // with Ctrl held
  };
  for (const Case& c : cases) {
    PtySession& s = start({"TERM=" + c.term});
    s.send_keys("abc");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return text2_shows(p, "abc"); })) << screen();
    c.home.empty() ? s.home() : s.send_keys(c.home);
    s.send_keys("X");
    c.end.empty() ? s.end() : s.send_keys(c.end);
    s.send_keys("Y");
    EXPECT_TRUE(s.wait_for([](const PtySession& p) { return text2_shows(p, "XabcY"); }))
        << c.term << " " << testing::PrintToString(c.home) << screen();
    // In the picker, Home and End move in the lists and close nothing.
    s.alt('b');
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return picker_shown_at(p, kPickerTop); }))
        << screen();
    s.tab();
    c.end.empty() ? s.end() : s.send_keys(c.end);
    c.home.empty() ? s.home() : s.send_keys(c.home);
    s.settle(std::chrono::milliseconds(100));
    EXPECT_TRUE(picker_shown_at(s, kPickerTop)) << c.term << screen();
    s.esc();
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
      return !has(p, kPickerTop, kPickerLeft, 48, "Select Location");
    })) << screen();
    quit_sane();
  }
}

TEST_F(TerminalsTest, OnTheLinuxConsoleEscTabMovesBack) {
  // The console sends ESC TAB for Shift+Tab, as its terminfo entry says.
  PtySession& s = start({"TERM=linux"});
  constexpr std::string_view kBackTab = "\x1b\t";
  s.send_keys("abc");
  s.tab();
  ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.cursor().row == kText2Row + 2; }))
      << screen();
  s.send_keys(kBackTab);
  ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.cursor().row == kText2Row; }))
      << screen();
  s.send_keys("X");
  ASSERT_TRUE(s.wait_for([](const PtySession& p) {
    return p.cells(kText2Row, kText2Left, 5).find('X') != std::string::npos;
  })) << screen();
  // Back from the first field is the last button, Quit: Enter there ends the program.
  s.send_keys(kBackTab);
  s.enter();
  const e2e::ExitStatus status = s.wait_exit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.code << screen();
  EXPECT_EQ(s.terminal_problems(), "");
}

TEST_F(TerminalsTest, InALocaleThatIsNotUtf8OnlyAsciiGoesOutTheFramesThroughLineDrawing) {
  const forms::Rect quit = e2e::main_window_control(mainfrm::names::kQuitButton);
  const forms::Rect browse = e2e::main_window_control(mainfrm::names::kBrowseButton);
  for (const std::string term : {"xterm-256color", "linux"}) {
    SCOPED_TRACE(term);
    PtySession& s = start({"LANG=C", "TERM=" + term});
    // The frames come through the terminal's line-drawing set, which the emulator shows as
    // the pieces themselves.
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
      return p.cells(kMainTop, kMainLeft, 1) == "┌" &&
             p.cells(kMainTop + 20, kMainLeft, 1) == "└" &&
             p.cells(kMainTop + 1, kMainLeft, 1) == "│";
    })) << screen();
    // Letters typed in UTF-8 are drawn as their nearest ASCII letter, or "?" without one.
    s.send_keys("caf\xc3\xa9 \xc2\xbd");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return text2_shows(p, "cafe ?"); }))
        << screen();
    // The focused button's double frame is drawn in ASCII, apart from the other buttons.
    s.shift_tab();
    ASSERT_TRUE(s.wait_for([&](const PtySession& p) {
      return p.cells(quit.top, quit.left, 3) == "+==" &&
             p.cells(browse.top, browse.left, 2) == "┌─";
    })) << screen();
    EXPECT_EQ(s.bytes_above_ascii(), 0u) << screen();
    s.shift_tab();  // back to Browse: its frame goes double, Quit's single again
    ASSERT_TRUE(s.wait_for([&](const PtySession& p) {
      return p.cells(browse.top, browse.left, 3) == "+==" &&
             p.cells(quit.top, quit.left, 2) == "┌─";
    })) << screen();
    quit_sane();
    EXPECT_EQ(s.bytes_above_ascii(), 0u);
  }
}

TEST_F(TerminalsTest, OnEightyByTwentyFourTheWholeMainWindowAndThePickerShow) {
  PtySession& s = start({}, 24);
  // The main window as on 25 rows: rows 2 to 22.
  ASSERT_TRUE(s.wait_for([](const PtySession& p) {
    return has(p, kMainTop, kMainLeft, 73, "Quillet!") &&
           has(p, kMainTop + 2, kMainLeft, 20, "File Spec:") &&
           has(p, kMainTop + 4, kMainLeft, 20, "File ID:") &&
           has(p, kMainTop + 18, kMainLeft, 20, "Go!") &&
           has(p, kMainTop + 18, kMainLeft + 30, 16, "Browse") &&
           has(p, kMainTop + 18, kMainLeft + 55, 16, "Quit") &&
           p.cells(kMainTop + 20, kMainLeft, 1) == "└";
  })) << screen();
  EXPECT_EQ(s.screen_text().find("at least"), std::string::npos);
  // The picker stands one row higher still, at row 4, its bottom frame on row 22 above the
  // status line; the mouse works where it stands. OK by a click, after a double-click on SUB.
  s.alt('b');
  ASSERT_TRUE(s.wait_for([](const PtySession& p) { return picker_shown_at(p, kPickerTop - 1); }))
      << screen();
  const int inside = kPickerTop;                    // the drawn interior
  s.double_click(inside + 4, kPickerLeft + 1 + 4);  // SUB, under D:
  ASSERT_TRUE(s.wait_for([&](const PtySession& p) {
    return !has(p, inside + 1, kPickerLeft + 26, 18, "B.TXT");
  })) << screen();
  s.click(inside + 15, kPickerLeft + 1 + 3 + 5);
  ASSERT_TRUE(s.wait_for([](const PtySession& p) {
    return !has(p, kPickerTop - 1, kPickerLeft, 48, "Select Location") &&
           text2_shows(p, "D:\\SUB\\");
  })) << screen();
  // Cancel by a click: nothing is written.
  s.alt('b');
  ASSERT_TRUE(s.wait_for([](const PtySession& p) { return picker_shown_at(p, kPickerTop - 1); }))
      << screen();
  s.click(inside + 15, kPickerLeft + 1 + 28 + 5);
  ASSERT_TRUE(s.wait_for([](const PtySession& p) {
    return !has(p, kPickerTop - 1, kPickerLeft, 48, "Select Location");
  })) << screen();
  EXPECT_TRUE(text2_shows(s, "D:\\SUB\\")) << screen();
  quit_sane();
}

TEST_F(TerminalsTest, BelowEightyByTwentyFourANoticeShowsAndTakesNoKeys) {
  PtySession& s = start();
  s.resize(23, 80);
  ASSERT_TRUE(s.wait_for_text("Please make the terminal at least 80 by 24 (it is 80 by 23)."))
      << screen();
  s.send_keys("lost");
  s.alt('q');
  s.settle(std::chrono::milliseconds(200));
  s.resize(24, 80);
  ASSERT_TRUE(s.wait_for_text("Quit")) << screen();
  s.send_keys("kept");
  EXPECT_TRUE(s.wait_for([](const PtySession& p) { return text2_shows(p, "kept"); })) << screen();
  quit_sane();
}

TEST_F(TerminalsTest, OnASmallTerminalTheNoticeIsWrappedAndWhole) {
  PtySession& s = start();
  struct Size {
    int rows;
    int columns;
  };
  for (const Size size : {Size{10, 40}, Size{5, 20}}) {
    s.resize(size.rows, size.columns);
    const std::string notice = "Please make the terminal at least 80 by 24 (it is " +
                               std::to_string(size.columns) + " by " + std::to_string(size.rows) +
                               ").";
    // The rows read as one text: the words in order, none cut.
    EXPECT_TRUE(s.wait_for([&](const PtySession& p) {
      std::string words;
      for (int row = 0; row < p.rows(); ++row) {
        std::string line = p.row_text(row);
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty()) words += (words.empty() ? "" : " ") + line;
      }
      return words == notice;
    })) << size.columns
        << " by " << size.rows << screen();
  }
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for_text("Quit")) << screen();
  quit_sane();
}

TEST_F(TerminalsTest, APastedPathWithALineEndFillsTheFieldAndPressesNothing) {
  PtySession& s = start();
  ASSERT_TRUE(s.bracketed_paste());
  s.paste("D:\\SUB\\*.ZIP\r\n");
  ASSERT_TRUE(s.wait_for([](const PtySession& p) { return text2_shows(p, "D:\\SUB\\*.ZIP"); }))
      << screen();
  // The caret stays after it, in Text2: the line end neither left the field nor pressed a button.
  s.settle(std::chrono::milliseconds(100));
  EXPECT_EQ(s.cursor().row, kText2Row);
  EXPECT_EQ(s.cursor().column, kText2Left + 12);
  s.paste("\x1bq");  // an Alt-like sequence in a paste is text
  EXPECT_TRUE(s.wait_for([](const PtySession& p) { return text2_shows(p, "D:\\SUB\\*.ZIPq"); }))
      << screen();
  quit_sane();
}

TEST_F(TerminalsTest, ThreeLinesPastedIntoTheFieldAreJoinedByBlanks) {
  PtySession& s = start();
  ASSERT_TRUE(s.bracketed_paste());
  s.send_keys("[]");
  s.left();
  // Copied from three editors' lines: CR LF, LF and CR ends, the last one ending the paste.
  s.paste("one\r\ntwo\nthree\r");
  ASSERT_TRUE(s.wait_for([](const PtySession& p) { return text2_shows(p, "[one two three]"); }))
      << screen();
  s.settle(std::chrono::milliseconds(100));
  EXPECT_EQ(s.cursor().row, kText2Row);
  EXPECT_EQ(s.cursor().column, kText2Left + 14);
  quit_sane();
}

}  // namespace
