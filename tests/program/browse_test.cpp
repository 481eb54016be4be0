// The location picker over the main window, headless: opening it from either field, OK in
// both modes, the lists following drive and folder changes, and every way to close it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/startup.h"
#include "browse/names.h"
#include "dos/machine.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"
#include "mainfrm/names.h"
#include "support/list_items.h"
#include "support/program_on_drive.h"
#include "support/temp_drive.h"

namespace {

namespace names = mainfrm::names;
namespace picker_names = browse::names;

using forms::Key;
using Log = std::vector<std::string>;

// The picker's window: declared at row 6, column 10, 19 by 48, it is drawn one row higher
// so that the status line keeps the last row; its interior one cell in.
constexpr int kPickerTop = 6;
constexpr int kPickerLeft = 11;

using test_support::items_of;

// The program on a scratch machine: C: on a scratch folder with the DOS current directory
// at working, D: on its folder d, E: on a folder that does not exist.
struct Program : test_support::ProgramOnDrive<> {
  explicit Program(const std::string& working = "", void (*files)(const Program&) = nullptr) {
    drive.folder(working);
    drive.folder("d");
    if (files != nullptr) files(*this);
    dos::install_machine(dos::Machine(
        {"DOSDRIVE_C=" + drive.root().string(), "DOSDRIVE_D=" + (drive.root() / "d").string(),
         "DOSDRIVE_E=" + (drive.root() / "gone").string()},
        "/nonexistent-z", drive.root() / working));
    runtime.set_fatal_handler(
        [this](const dos::RuntimeError& error, std::string_view, std::string_view where) {
          fatal = std::string(where) + " " + std::to_string(error.number());
        });
    start();
    runtime.set_event_logging(true);
  }

  forms::Control& picker(std::string_view name) {
    return runtime.control(picker_names::kForm, name);
  }
  bool picker_open() const { return runtime.loaded_form(picker_names::kForm) != nullptr; }
  void keys(std::initializer_list<Key> keys = {}) {
    for (const Key key : keys) backend.key(key);
    runtime.run_until_idle();
  }
  // Browse by its access key, from Text2 (target "1") or, after a Tab, from Text3 ("2").
  void open_from(std::string_view field) {
    if (field == names::kDescriptionFileField) backend.key(Key::kTab);
    backend.alt('b');
    keys();
  }
  void alt(char letter) {
    backend.alt(letter);
    keys();
  }
  void click(int row, int column) {
    backend.click(row, column);
    keys();
  }
  // Picks a drive in the dropped-down list, steps lines below C:: D:, E:, Z:.
  void pick_drive(int steps_down) {
    runtime.set_focus(picker(picker_names::kDriveList));
    backend.key(Key::kDown);
    for (int i = 0; i < steps_down; ++i) backend.key(Key::kDown);
    keys({Key::kEnter});
  }
  int count(const std::string& event) const {
    return static_cast<int>(std::ranges::count(runtime.event_log(), event));
  }

  std::string fatal;
};

void sample_files(const Program& p) {
  p.drive.file("data/b.txt", "two\r\n");
  p.drive.file("data/a.txt", "one\r\n");
  p.drive.file("data/c.txt", "three\r\n");
  p.drive.file("data/.secret");
  p.drive.folder("data/sub");
  p.drive.file("d/on_d.txt");
  p.drive.folder("d/inner");
}

TEST(Browse, DirectoryModeWritesTheFolderWithOneBackslashAndTheCaretAfterIt) {
  struct Case {
    const char* working;
    const char* written;
  };
  for (const Case c : {Case{"", "C:\\"}, Case{"data/old", "C:\\DATA\\OLD\\"}}) {
    SCOPED_TRACE(c.working);
    Program p(c.working);
    p.open_from(names::kSpecificationField);
    ASSERT_TRUE(p.picker_open());
    EXPECT_EQ(p.focus(), picker_names::kDriveList);
    p.alt('o');
    EXPECT_FALSE(p.picker_open());
    EXPECT_EQ(p.control(names::kSpecificationField).text(), c.written);
    EXPECT_EQ(p.control(names::kSpecificationField).caret_position(),
              std::string(c.written).size());
    EXPECT_EQ(p.focus(), names::kSpecificationField);
    EXPECT_EQ(p.control(names::kBrowseButton).tag(), dos::Text(names::kDirectoryTarget));
    EXPECT_EQ(p.fatal, "");
  }
}

TEST(Browse, FileModeWritesTheSelectedFileAndMovesTheFocusToGo) {
  struct Case {
    Key key;
    int presses;
    const char* written;
  };
  const Case cases[] = {{Key::kDown, 1, "C:\\DATA\\A.TXT"},
                        {Key::kDown, 2, "C:\\DATA\\B.TXT"},
                        {Key::kEnd, 1, "C:\\DATA\\C.TXT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Program p("data", sample_files);
    p.open_from(names::kDescriptionFileField);
    EXPECT_TRUE(p.picker(picker_names::kFileList).enabled());
    EXPECT_EQ(items_of(p.picker(picker_names::kFileList)),
              (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    p.keys({Key::kTab, Key::kTab});
    for (int i = 0; i < c.presses; ++i) p.backend.key(c.key);
    p.keys();
    p.runtime.clear_event_log();
    p.alt('o');
    EXPECT_FALSE(p.picker_open());
    EXPECT_EQ(p.control(names::kDescriptionFileField).text(), c.written);
    EXPECT_EQ(p.focus(), names::kGoButton);
    EXPECT_EQ(p.count("Mainfrm.Command1 GotFocus"), 1);
  }
}

TEST(Browse, WithoutASelectionOrTargetOkWritesNothingAndMovesNoFocus) {
  // File mode with no line selected; then opened from Text2 but OK pressed after the user
  // went to Text3: the file-mode branch, with a list that took no selection.
  Program p("data", sample_files);
  p.control(names::kDescriptionFileField).set_text("KEEP");
  p.open_from(names::kDescriptionFileField);
  p.alt('o');
  EXPECT_FALSE(p.picker_open());
  EXPECT_EQ(p.control(names::kDescriptionFileField).text(), "KEEP");
  EXPECT_EQ(p.focus(), names::kBrowseButton);

  p.runtime.set_focus(p.control(names::kSpecificationField));
  p.open_from(names::kSpecificationField);
  EXPECT_FALSE(p.picker(picker_names::kFileList).enabled());
  p.click(6, 65);  // Text3, where the picker does not cover it
  EXPECT_EQ(p.control(names::kBrowseButton).tag(), dos::Text(names::kFileTarget));
  p.click(kPickerTop + 17, kPickerLeft + 20);     // its lower frame, below the main window
  p.click(kPickerTop + 15, kPickerLeft + 3 + 5);  // OK
  EXPECT_FALSE(p.picker_open());
  EXPECT_EQ(p.control(names::kDescriptionFileField).text(), "KEEP");
  EXPECT_EQ(p.control(names::kSpecificationField).text(), "");
  EXPECT_EQ(p.focus(), names::kDescriptionFileField);
}

TEST(Browse, DriveChangeMovesTheDirectoryAndTheFileListFollows) {
  Program p("data", sample_files);
  p.open_from(names::kDescriptionFileField);
  p.pick_drive(0);  // C: again: nothing moves
  EXPECT_EQ(p.count("BROWSE.Dir1 Change"), 0);
  p.pick_drive(1);
  EXPECT_EQ(p.picker(picker_names::kDriveList).text(), "D:");
  EXPECT_EQ(p.picker(picker_names::kDirectoryList).path(), "D:\\");
  EXPECT_EQ(p.picker(picker_names::kFileList).path(), "D:\\");
  EXPECT_EQ(items_of(p.picker(picker_names::kFileList)), (std::vector<std::string>{"ON_D.TXT"}));
  // Opening a folder moves the file list too.
  p.picker(picker_names::kDirectoryList).set_path("inner");
  p.keys();
  EXPECT_EQ(p.picker(picker_names::kFileList).path(), "D:\\INNER");
  EXPECT_EQ(p.fatal, "");
}

TEST(Browse, ADriveWithoutItsFolderSoundsTheBellAndChangesNothing) {
  Program p("data", sample_files);
  p.open_from(names::kDescriptionFileField);
  p.pick_drive(2);  // E:
  EXPECT_EQ(p.fatal, "");
  EXPECT_EQ(p.backend.bells(), 1);
  EXPECT_EQ(p.picker(picker_names::kDriveList).text(), "C:");
  EXPECT_EQ(p.picker(picker_names::kDirectoryList).path(), "C:\\DATA");
  EXPECT_EQ(items_of(p.picker(picker_names::kFileList)),
            (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
  EXPECT_EQ(p.count("BROWSE.Dir1 Change"), 0);
  p.pick_drive(1);  // the list still works
  EXPECT_EQ(p.picker(picker_names::kDirectoryList).path(), "D:\\");
}

TEST(Browse, CancelEscAndTheControlBoxWriteNothing) {
  struct Case {
    const char* way;
    void (*close)(Program&);
  };
  const Case cases[] = {
      {"Cancel", [](Program& p) { p.click(kPickerTop + 15, kPickerLeft + 28 + 5); }},
      {"Esc", [](Program& p) { p.keys({Key::kEsc}); }},
      {"control box", [](Program& p) { p.click(kPickerTop - 1, kPickerLeft + 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    Program p("data", sample_files);
    p.control(names::kSpecificationField).set_text("C:\\X\\*.ZIP");
    p.open_from(names::kSpecificationField);
    p.pick_drive(1);
    c.close(p);
    EXPECT_FALSE(p.picker_open());
    EXPECT_EQ(p.control(names::kSpecificationField).text(), "C:\\X\\*.ZIP");
    EXPECT_EQ(p.control(names::kDescriptionFileField).text(), "");
    EXPECT_EQ(p.control(names::kBrowseButton).tag(), dos::Text(names::kDirectoryTarget));
    EXPECT_TRUE(p.runtime.loaded_form(names::kForm));
  }
}

TEST(Browse, ReopeningStartsAtTheDosCurrentDirectoryButBrowseAgainKeepsTheState) {
  Program p("data", sample_files);
  p.open_from(names::kDescriptionFileField);
  p.pick_drive(1);
  p.runtime.clear_event_log();
  // Browse again while open: the same picker comes to the front, its state kept.
  p.click(6, 65);
  p.alt('b');
  EXPECT_EQ(p.picker(picker_names::kDirectoryList).path(), "D:\\");
  EXPECT_EQ(p.count("BROWSE Load"), 0);
  EXPECT_EQ(p.runtime.focus()->form().name(), picker_names::kForm);
  for (const char closing : {'c', 'o'}) {
    p.alt(closing);
    ASSERT_FALSE(p.picker_open());
    p.open_from(names::kDescriptionFileField);
    EXPECT_EQ(p.picker(picker_names::kDriveList).text(), "C:");
    EXPECT_EQ(p.picker(picker_names::kDirectoryList).path(), "C:\\DATA");
    EXPECT_EQ(p.picker(picker_names::kFileList).list_index(), -1);
    p.pick_drive(1);
  }
}

TEST(Browse, ClosingTheMainWindowWhileThePickerIsOpenEndsTheProgram) {
  Program p;
  p.open_from(names::kSpecificationField);
  ASSERT_TRUE(p.picker_open());
  p.backend.click(2, 5);          // the main window's control box
  EXPECT_EQ(p.runtime.run(), 0);  // not 1, the status at the end of the script
}

}  // namespace
