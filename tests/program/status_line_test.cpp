// The main window's status line follows the focus: the selected item's pair in the list, the
// caret's line in the box, the stepped pair on Go; the picker shows its own keys.
#include <gtest/gtest.h>

#include <string>

#include "app/startup.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"
#include "mainfrm/names.h"
#include "support/program_on_drive.h"
#include "support/temp_drive.h"

namespace {

namespace names = mainfrm::names;
using forms::Key;

class StatusLineTest : public ::testing::Test, public test_support::ProgramOnDrive<> {
 protected:
  StatusLineTest() {
    for (const char* name : {"a.zip", "Big archive.zip", "c.zip"}) drive.file(name, "PK");
    drive.file("DESC.TXT", "first\r\nsecond\r\nthird\r\n");
    start();
    runtime.run_until_idle();
    type("*.ZIP");
    backend.key(Key::kTab);
    type("DESC.TXT");
    backend.key(Key::kTab);  // on to Go: the lines are loaded
    runtime.run_until_idle();
  }
  void type(std::string_view text) {
    for (const char c : text) backend.key(Key::kChar, static_cast<unsigned char>(c));
  }
  std::string status() {
    runtime.run_until_idle();
    return runtime.status_line().bytes();
  }
};

TEST_F(StatusLineTest, ThePairFollowsTheFocusAndTheKeysOnGo) {
  EXPECT_EQ(status(), "1/3  A.ZIP  <- first");
  backend.key(Key::kDown);
  EXPECT_EQ(status(), "2/3  BIGARC~1.ZIP  Big archive.zip  <- second");
  EXPECT_EQ(control(names::kArchiveList).list_index(), 1);
  EXPECT_EQ(control(names::kDescriptionBox).caret_position(), 7u);  // at "second"
  backend.key(Key::kDown);
  backend.key(Key::kDown);  // past the last pair: stays there
  EXPECT_EQ(status(), "3/3  C.ZIP  <- third");
  backend.key(Key::kHome);
  EXPECT_EQ(status(), "1/3  A.ZIP  <- first");
  backend.key(Key::kEnd);
  backend.key(Key::kUp);
  EXPECT_EQ(status(), "2/3  BIGARC~1.ZIP  Big archive.zip  <- second");
  // In the box, the caret's line; in the list, the selected item.
  click_on(names::kDescriptionBox, 2);
  EXPECT_EQ(status(), "3/3  C.ZIP  <- third");
  backend.key(Key::kUp);
  EXPECT_EQ(status(), "2/3  BIGARC~1.ZIP  Big archive.zip  <- second");
  click_on(names::kArchiveList, 0);
  EXPECT_EQ(status(), "1/3  A.ZIP  <- first");
  // In the fields, the keys; in the picker, the picker's.
  runtime.set_focus(control(names::kSpecificationField));
  EXPECT_EQ(status(), "Tab next field   Alt+G Go   Alt+B Browse   Alt+Q Quit");
  backend.alt('b');
  EXPECT_EQ(status(), "Tab next list   Enter open folder   Alt+O OK   Esc Cancel");
}

TEST_F(StatusLineTest, DifferentCountsAreShownInsteadOfPairs) {
  control(names::kDescriptionBox).set_text("only\r\none\r\n");
  EXPECT_EQ(status(), "3 archives, 2 lines");
  control(names::kDescriptionBox).set_text("");
  EXPECT_EQ(status(), "Tab next field   Alt+G Go   Alt+B Browse   Alt+Q Quit");
}

}  // namespace
