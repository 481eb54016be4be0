// A terminal the program cannot drive ends it at once with one line saying why.
#include <gtest/gtest.h>

#include <string>

#include "harness/pty_session.h"

namespace {

TEST(StartFailureTest, UnknownTerminalTypeEndsWithStatusOneAndAReason) {
  e2e::PtySession s(e2e::SessionOptions{{QUILLET_BINARY}, {"TERM=bogus"}, "", 25, 80});
  ASSERT_TRUE(s.wait_for_text("quillet: the terminal type bogus is not known")) << s.screen_text();
  const e2e::ExitStatus status = s.wait_exit();
  EXPECT_TRUE(status.exited && status.code == 1) << status.code << " " << status.signal;
  EXPECT_EQ(s.terminal_problems(), "");
}

}  // namespace
