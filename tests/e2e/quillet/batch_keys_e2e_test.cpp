// Keys typed while the interpreter of a batch runs are thrown away: neither a command key
// nor typed characters reach the main window once it is back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness/form_cells.h"
#include "harness/pty_session.h"
#include "mainfrm/names.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using e2e::PtySession;

namespace names = mainfrm::names;

const forms::Rect kText2 = e2e::main_window_control(names::kSpecificationField);
const forms::Rect kBox = e2e::main_window_control(names::kDescriptionBox);
const forms::Rect kQuit = e2e::main_window_control(names::kQuitButton);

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
  s.click(kBox.top + 1, kBox.left + 2);  // inside its border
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
    return p.cells(kText2.top, kText2.left, 8) == "ready   ";
  })) << s.screen_text();
  s.click(kQuit.top + 1, kQuit.left + 6);
  const e2e::ExitStatus status = s.wait_exit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.code << " " << status.signal;
  EXPECT_EQ(s.terminal_problems(), "");
}

}  // namespace
