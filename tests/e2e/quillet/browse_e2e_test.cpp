// The quillet program's location picker on a pseudo-terminal: a folder picked with the
// mouse fills the specification field, a file picked with the keys fills the
// description-file field and its lines are loaded into the description box at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/pty_session.h"
#include "support/scratch.h"

namespace {

using e2e::PtySession;

// The main window's interior starts at screen row 3, column 4; the picker's at row 7,
// column 11.
constexpr int kInteriorTop = 3;
constexpr int kInteriorLeft = 4;
constexpr int kPickerTop = 7;
constexpr int kPickerLeft = 11;
// Text1 at row 6, column 24 of the main window's interior, 45 wide.
constexpr int kBoxTop = kInteriorTop + 6;
constexpr int kBoxLeft = kInteriorLeft + 24;
constexpr int kBoxWidth = 45;

bool has(const PtySession& s, int row, int left, int width, std::string_view text) {
  return s.cells(row, left, width).find(text) != std::string::npos;
}

// A scratch folder as drive D:, the working directory, with subfolders and files whose
// host names are in lower case.
class BrowseProgramTest : public ::testing::Test {
 protected:
  BrowseProgramTest() {
    test_support::write_file(scratch / "ids.txt", "First line\r\nSecond line\r\n");
    test_support::write_file(scratch / "b.txt", "");
    std::filesystem::create_directories(scratch / "other");
    std::filesystem::create_directories(scratch / "sub");
    test_support::write_file(scratch / "sub" / "inner.txt", "");
  }

  std::string screen() const { return "\n" + session.screen_text(); }

  // Opens the picker and waits for its lists.
  void open_picker() {
    session.alt('b');
    ASSERT_TRUE(session.wait_for([](const PtySession& s) {
      return has(s, kPickerTop - 1, kPickerLeft, 46, "Select Location") &&
             has(s, kPickerTop + 1, kPickerLeft + 25, 18, "B.TXT") &&
             has(s, kPickerTop + 5, kPickerLeft + 1, 21, "SUB");
    })) << screen();
  }

  test_support::ScratchFolder scratch;
  PtySession session{e2e::on_drive_d(QUILLET_BINARY, scratch.path().string())};
};

TEST_F(BrowseProgramTest, DoubleClickedFolderFillsTheSpecificationField) {
  ASSERT_TRUE(session.wait_for_text("Quit")) << screen();
  open_picker();
  // Dir1's lines: D:\, then OTHER and SUB one cell further in.
  session.double_click(kPickerTop + 5, kPickerLeft + 4);
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return has(s, kPickerTop + 1, kPickerLeft + 25, 18, "INNER.TXT");
  })) << screen();
  session.click(kPickerTop + 15, kPickerLeft + 3 + 5);  // OK
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return !has(s, kPickerTop - 1, kPickerLeft, 46, "Select Location") &&
           s.cells(kInteriorTop + 1, kInteriorLeft + 15, 8) == "D:\\SUB\\ " &&
           s.cursor().row == kInteriorTop + 1 && s.cursor().column == kInteriorLeft + 15 + 7;
  })) << screen();
}

TEST_F(BrowseProgramTest, FilePickedByKeysIsLoadedIntoTheDescriptionBox) {
  ASSERT_TRUE(session.wait_for_text("Quit")) << screen();
  session.tab();  // to Text3: the picker fills it with a file
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return s.cursor().row == kInteriorTop + 3;
  })) << screen();
  open_picker();
  session.tab();
  session.tab();  // File1: B.TXT, IDS.TXT
  session.down();
  session.down();
  session.alt('o');
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return has(s, kInteriorTop + 3, kInteriorLeft + 15, 54, "D:\\IDS.TXT") &&
           has(s, kBoxTop, kBoxLeft, kBoxWidth, "First line") &&
           has(s, kBoxTop + 1, kBoxLeft, kBoxWidth, "Second line");
  })) << screen();
}

}  // namespace
