// The quillet program's location picker on a pseudo-terminal: a folder picked with the
// mouse fills the specification field, a file picked with the keys fills the
// description-file field and its lines are loaded into the description box at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/names.h"
#include "harness/form_cells.h"
#include "harness/pty_session.h"
#include "mainfrm/names.h"
#include "support/scratch.h"

namespace {

using e2e::PtySession;

namespace names = mainfrm::names;
namespace picker_names = browse::names;

bool has(const PtySession& s, int row, int left, int width, std::string_view text) {
  return s.cells(row, left, width).find(text) != std::string::npos;
}

const forms::Rect kText2 = e2e::main_window_control(names::kSpecificationField);
const forms::Rect kText3 = e2e::main_window_control(names::kDescriptionFileField);
const forms::Rect kBox = e2e::main_window_control(names::kDescriptionBox);
const forms::Rect kPicker = e2e::picker();
const forms::Rect kDirectories = e2e::picker_control(picker_names::kDirectoryList);
const forms::Rect kFiles = e2e::picker_control(picker_names::kFileList);
const forms::Rect kOk = e2e::picker_control(picker_names::kOkButton);

// The picker is there: its title and its lists, Dir1 with D:\, then OTHER and SUB.
bool picker_shows(const PtySession& s) {
  return has(s, kPicker.top, kPicker.left + 1, kPicker.width - 2, "Select Location") &&
         has(s, kFiles.top, kFiles.left, kFiles.width, "B.TXT") &&
         has(s, kDirectories.top + 2, kDirectories.left, kDirectories.width, "SUB");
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
    ASSERT_TRUE(session.wait_for(picker_shows)) << screen();
  }

  test_support::ScratchFolder scratch;
  PtySession session{e2e::on_drive_d(QUILLET_BINARY, scratch.path().string())};
};

TEST_F(BrowseProgramTest, DoubleClickedFolderFillsTheSpecificationField) {
  ASSERT_TRUE(session.wait_for_text("Quit")) << screen();
  open_picker();
  // Dir1's lines: D:\, then OTHER and SUB one cell further in.
  session.double_click(kDirectories.top + 2, kDirectories.left + 3);
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return has(s, kFiles.top, kFiles.left, kFiles.width, "INNER.TXT");
  })) << screen();
  session.click(kOk.top, kOk.left + 5);
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return !has(s, kPicker.top, kPicker.left + 1, kPicker.width - 2, "Select Location") &&
           s.cells(kText2.top, kText2.left, 8) == "D:\\SUB\\ " && s.cursor().row == kText2.top &&
           s.cursor().column == kText2.left + 7;
  })) << screen();
}

TEST_F(BrowseProgramTest, FilePickedByKeysIsLoadedIntoTheDescriptionBox) {
  ASSERT_TRUE(session.wait_for_text("Quit")) << screen();
  session.tab();  // to Text3: the picker fills it with a file
  ASSERT_TRUE(session.wait_for([](const PtySession& s) { return s.cursor().row == kText3.top; }))
      << screen();
  open_picker();
  session.tab();
  session.tab();  // File1: B.TXT, IDS.TXT
  session.down();
  session.down();
  session.alt('o');
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return has(s, kText3.top, kText3.left, kText3.width, "D:\\IDS.TXT") &&
           has(s, kBox.top, kBox.left, kBox.width, "First line") &&
           has(s, kBox.top + 1, kBox.left, kBox.width, "Second line");
  })) << screen();
}

}  // namespace
