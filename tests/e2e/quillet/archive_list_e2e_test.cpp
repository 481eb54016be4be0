// The quillet program fills its archive list when Tab leaves the specification field:
// archives with lower-case host names, listed in capitals and in alphabetical order.
#include <gtest/gtest.h>

#include <string>

#include "harness/form_cells.h"
#include "harness/pty_session.h"
#include "mainfrm/names.h"
#include "support/scratch.h"

namespace {

using e2e::PtySession;

const forms::Rect kList = e2e::main_window_control(mainfrm::names::kArchiveList);
const forms::Rect kSpecification = e2e::main_window_control(mainfrm::names::kSpecificationField);

// The row counts from the top of the list, and the result is exactly kList.width glyphs with
// trailing blanks kept, so it compares only with padded text.
std::string list_row(const PtySession& s, int row) {
  return s.cells(kList.top + row, kList.left, kList.width);
}

// Resizing also cuts a name longer than the list is wide; an empty name gives a wholly blank row.
std::string padded(std::string name) {
  name.resize(static_cast<std::size_t>(kList.width), ' ');
  return name;
}

class ArchiveListProgramTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ArchiveListProgramTest, TabListsTheArchivesInAlphabeticalOrder) {
  test_support::ScratchFolder scratch;
  // Created out of alphabetical order, so creation order cannot pass for sorting; notes.txt must
  // be left out by the pattern.
  for (const char* name : {"zeta.zip", "alpha.zip", "mid.zip", "notes.txt"}) {
    test_support::write_file(scratch / name, "PK\x05\x06");
  }
  PtySession session(e2e::on_drive_d(QUILLET_BINARY, scratch.path().string()));
  ASSERT_TRUE(session.wait_for_text("Quit")) << session.screen_text();
  const std::string specification = GetParam();
  session.send_keys(specification);
  ASSERT_TRUE(session.wait_for_row(kSpecification.top, specification)) << session.screen_text();
  session.tab();
  const std::string expected[] = {"ALPHA.ZIP", "MID.ZIP", "ZETA.ZIP"};
  // Rows from 3 down must be blank, so a fourth entry such as NOTES.TXT fails the match.
  const auto listed = [&](const PtySession& s) {
    for (int row = 0; row < kList.height; ++row) {
      if (list_row(s, row) != padded(row < 3 ? expected[row] : "")) return false;
    }
    return true;
  };
  EXPECT_TRUE(session.wait_for(listed)) << session.screen_text();
}

// The relative pattern finds the same archives because the program starts in the folder that is
// also its drive D:.
INSTANTIATE_TEST_SUITE_P(AbsoluteAndRelative, ArchiveListProgramTest,
                         ::testing::Values("D:\\*.ZIP", "*.zip"));

}  // namespace
