// A terminal the program cannot drive, or a current folder it cannot work in, ends it at once
// with one line saying why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "harness/pty_session.h"
#include "support/scratch.h"

namespace {

TEST(StartFailureTest, UnknownTerminalTypeEndsWithStatusOneAndAReason) {
  e2e::PtySession s(e2e::SessionOptions{{QUILLET_BINARY}, {"TERM=bogus"}, "", 25, 80});
  ASSERT_TRUE(s.wait_for_text("quillet: the terminal type bogus is not known")) << s.screen_text();
  const e2e::ExitStatus status = s.wait_exit();
  EXPECT_TRUE(status.exited && status.code == 1) << status.code << " " << status.signal;
  EXPECT_EQ(s.terminal_problems(), "");
}

// Folders nested until their path is longer than PATH_MAX, made and entered one at a time.
TEST(StartFailureTest, ACurrentFolderLongerThanPathMaxEndsWithStatusOneAndAReason) {
  const test_support::ScratchFolder scratch;
  const std::string name(250, 'd');
  const int depth = PATH_MAX / static_cast<int>(name.size() + 1) + 2;
  int folder = ::open(scratch.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (int level = 0; level < depth; ++level) {
    ASSERT_EQ(::mkdirat(folder, name.c_str(), 0755), 0);
    const int inner = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    ASSERT_GE(inner, 0);
    folder = inner;
  }
  ::close(folder);
  e2e::SessionOptions options{{QUILLET_BINARY}, {}, scratch.path().string(), 25, 80};
  options.in_child = [&] {
    for (int level = 0; level < depth; ++level) {
      if (::chdir(name.c_str()) != 0) return false;
    }
    return true;
  };
  {
    e2e::PtySession s(options);
    ASSERT_TRUE(s.wait_for_text("quillet: the current folder's path is longer than " +
                                std::to_string(PATH_MAX) + " bytes"))
        << s.screen_text();
    EXPECT_NE(s.screen_text().find("start it from a folder with a shorter path"), std::string::npos)
        << s.screen_text();
    const e2e::ExitStatus status = s.wait_exit();
    EXPECT_TRUE(status.exited && status.code == 1) << status.code << " " << status.signal;
    EXPECT_EQ(s.terminal_problems(), "");
  }
  // Too deep for a removal by path.
  EXPECT_EQ(test_support::run(test_support::host_program("rm"),
                              {"-rf", (scratch.path() / name).string()}, {})
                .status,
            0);
}

}  // namespace
