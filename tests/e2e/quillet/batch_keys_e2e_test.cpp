// Keys typed while the interpreter of a batch runs are thrown away: neither a command key
// nor typed characters reach the main window once it is back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness/pty_session.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using e2e::PtySession;

// The main window's interior starts at screen row 3, column 4; Text2's text at its row 1,
// column 15; Text1's at row 6, column 24 (inside their borders); Quit at row 16, column 55.
constexpr int kInteriorTop = 3;
constexpr int kInteriorLeft = 4;
constexpr int kText2Row = kInteriorTop + 1;
constexpr int kText2Left = kInteriorLeft + 15;
constexpr int kBoxRow = kInteriorTop + 6 + 1;
constexpr int kBoxColumn = kInteriorLeft + 24 + 2;

TEST(BatchKeysTest, KeysTypedWhileTheInterpreterRunsAreThrownAway) {
  test_support::ScratchFolder scratch;
  fs::copy_file(QUILLET_SLOW_INTERPRETER, scratch / "SLOW.EXE");
  test_support::write_file(scratch / "A.ZIP", "not looked at");
  PtySession s(e2e::on_drive_d(QUILLET_BINARY, scratch.path().string(), {"COMSPEC=D:\\SLOW.EXE"}));
  ASSERT_TRUE(s.wait_for_text("Quit")) << s.screen_text();
  s.send_keys("D:\\*.ZIP");
  s.tab();
  ASSERT_TRUE(s.wait_for_text("A.ZIP")) << s.screen_text();
  s.tab();
  s.click(kBoxRow, kBoxColumn);
  s.send_keys("the line");
  ASSERT_TRUE(s.wait_for_text("the line")) << s.screen_text();
  s.alt('g');
  ASSERT_TRUE(s.wait_for([](const PtySession& p) {
    return !p.on_alternate_screen() &&
           p.screen_text().find("Slow interpreter running") != std::string::npos;
  })) << s.screen_text();
  // The terminal echoes what it has taken in: then the keys wait for the program.
  s.alt('q');
  s.send_keys("zz");
  ASSERT_TRUE(s.wait_for_text("zz")) << s.screen_text();
  test_support::write_file(scratch / "GO", "");
  // The report that ends the batch takes Enter and nothing typed before it.
  ASSERT_TRUE(s.wait_for_text("Stamped")) << s.screen_text();
  s.enter();

  ASSERT_TRUE(s.wait_for([](const PtySession& p) {
    return p.on_alternate_screen() && p.screen_text().find("Quillet!") != std::string::npos &&
           p.screen_text().find("A.ZIP") == std::string::npos;
  })) << s.screen_text();
  // The focus is on the empty Text2: what is typed now is all it gets.
  s.send_keys("ready");
  ASSERT_TRUE(s.wait_for([](const PtySession& p) {
    return p.cells(kText2Row, kText2Left, 8) == "ready   ";
  })) << s.screen_text();
  s.click(kInteriorTop + 17, kInteriorLeft + 55 + 6);  // Quit
  const e2e::ExitStatus status = s.wait_exit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.code << " " << status.signal;
  EXPECT_EQ(s.terminal_problems(), "");
}

}  // namespace
