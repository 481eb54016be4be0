/*
 * Fills a scratch drive with files, opens the fixture's form on it and checks what File1 lists,
 * selects and draws. Files are made before the form is opened or before a new path is set, since
 * that is when the folder is read.
 */
#include <filesystem>

#include "list_controls_fixture.h"

namespace forms::testing {
namespace {

TEST_F(ListControlsTest, FileListShowsPlainAndReadOnlyFilesInCollatingOrder) {
  drive.file("data/b.txt");
  drive.file("data/A.TXT");
  drive.file("data/_x.dat");
  drive.file("data/.hidden");
  // Neither this folder nor the dot file above may turn up in the list.
  drive.folder("data/folder");
  const auto locked = drive.file("data/locked.txt");
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  open("data");
  Control& files = control("File1");
  EXPECT_EQ(files.path(), "C:\\DATA");
  // Names are shown in capitals, and the underscore collates after the letters.
  EXPECT_EQ(items_of(files), (std::vector<std::string>{"A.TXT", "B.TXT", "LOCKED.TXT", "_X.DAT"}));
  EXPECT_EQ(files.list_index(), -1);
  EXPECT_EQ(files.file_name(), "");
}

TEST_F(ListControlsTest, FileListKeepsToItsPattern) {
  drive.file("a.txt");
  drive.file("b.doc");
  open("", "*.TXT");
  EXPECT_EQ(items_of(control("File1")), (std::vector<std::string>{"A.TXT"}));
}

TEST_F(ListControlsTest, NewPathReadsTheFolderAgainAndForgetsTheSelection) {
  drive.file("one.txt");
  drive.file("data/two.txt");
  open();
  // Keys go to the focused control, and Drive1 comes first in the tab order.
  runtime.set_focus(control("File1"));
  keys({Key::kDown});
  EXPECT_EQ(control("File1").file_name(), "ONE.TXT");
  // A relative path starts from the current directory, here the root of C:.
  control("File1").set_path("data");
  EXPECT_EQ(items_of(control("File1")), (std::vector<std::string>{"TWO.TXT"}));
  EXPECT_EQ(control("File1").list_index(), -1);
  // A missing folder raises no error: the path is kept and the list is empty.
  control("File1").set_path("C:\\MISSING");
  EXPECT_EQ(control("File1").path(), "C:\\MISSING");
  EXPECT_EQ(control("File1").item_count(), 0U);
}

TEST_F(ListControlsTest, SelectionFollowsKeysAndClicks) {
  drive.file("a");
  drive.file("b");
  drive.file("c");
  open();
  runtime.set_focus(control("File1"));
  keys({Key::kEnd});
  EXPECT_EQ(control("File1").file_name(), "C");
  click("File1", 1);
  runtime.run_until_idle();
  EXPECT_EQ(control("File1").list_index(), 1);
}

TEST_F(ListControlsTest, DisabledFileListIsShownButTakesNeitherSelectionNorFocus) {
  drive.file("a.txt");
  open();
  control("File1").set_enabled(false);
  click("File1");
  runtime.run_until_idle();
  EXPECT_EQ(control("File1").list_index(), -1);
  EXPECT_NE(focus(), "File1");
  // Tab indexes are Dir1 1, File1 2 and Cancel 3, so Tab has to pass over the disabled list.
  runtime.set_focus(control("Dir1"));
  keys({Key::kTab});
  EXPECT_EQ(focus(), "Cancel");
  const auto [row, column] = cell("File1");
  EXPECT_EQ(screen_row(row).substr(static_cast<std::size_t>(column), 5), "A.TXT");
}

}  // namespace
}  // namespace forms::testing
