/*
 * Looks for the caption in the cells of the main window's top row, and ends a session by key,
 * waiting for the exit before it checks how the terminal was left.
 */
#include "support/program_session.h"

#include <gtest/gtest.h>

#include <string>

#include "harness/form_cells.h"

namespace test_support {

bool main_window_shown(const e2e::PtySession& session) {
  const forms::Rect window = e2e::main_window();
  return session.cells(window.top, window.left, window.width).find("Quillet!") != std::string::npos;
}

void quit(e2e::PtySession& session) {
  session.alt('q');
  const e2e::ExitStatus status = session.wait_exit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.code << " " << status.signal;
  EXPECT_EQ(session.terminal_problems(), "");
}

}  // namespace test_support
