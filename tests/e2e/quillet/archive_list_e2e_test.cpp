// The quillet program fills its archive list when Tab leaves the specification field:
// archives with lower-case host names, listed in capitals and in alphabetical order.
#include <gtest/gtest.h>

#include <string>

#include "harness/pty_session.h"
#include "support/scratch.h"

namespace {

using e2e::PtySession;

// List1 stands at row 6, column 2 of the window's interior, 9 rows by 17 columns; the
// interior starts at screen row 3, column 4.
constexpr int kListTop = 3 + 6;
constexpr int kListLeft = 4 + 2;
constexpr int kListWidth = 17;
constexpr int kListRows = 9;

std::string list_row(const PtySession& s, int row) {
  return s.cells(kListTop + row, kListLeft, kListWidth);
}

std::string padded(std::string name) {
  name.resize(kListWidth, ' ');
  return name;
}

class ArchiveListProgramTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ArchiveListProgramTest, TabListsTheArchivesInAlphabeticalOrder) {
  test_support::ScratchFolder scratch;
  for (const char* name : {"zeta.zip", "alpha.zip", "mid.zip", "notes.txt"}) {
    test_support::write_file(scratch / name, "PK\x05\x06");
  }
  PtySession session(e2e::on_drive_d(QUILLET_BINARY, scratch.path().string()));
  ASSERT_TRUE(session.wait_for_text("Quit")) << session.screen_text();
  const std::string specification = GetParam();
  session.send_keys(specification);
  ASSERT_TRUE(session.wait_for_row(3 + 1, specification)) << session.screen_text();
  session.tab();
  const std::string expected[] = {"ALPHA.ZIP", "MID.ZIP", "ZETA.ZIP"};
  const auto listed = [&](const PtySession& s) {
    for (int row = 0; row < kListRows; ++row) {
      if (list_row(s, row) != padded(row < 3 ? expected[row] : "")) return false;
    }
    return true;
  };
  EXPECT_TRUE(session.wait_for(listed)) << session.screen_text();
}

INSTANTIATE_TEST_SUITE_P(AbsoluteAndRelative, ArchiveListProgramTest,
                         ::testing::Values("D:\\*.ZIP", "*.zip"));

}  // namespace
