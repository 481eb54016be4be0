/*
 * Drives the directory list Dir1 on a test form over real folders and checks its path, its lines
 * and the Change events it leaves. Each test makes its folders before open, then moves the list by
 * set_path or by keys and mouse. Events wait in the runtime's queue, so a test runs the queue
 * before it reads the event log.
 */
#include <filesystem>

#include "forms/directory_list.h"
#include "list_controls_fixture.h"

namespace forms::testing {
namespace {

using Log = std::vector<std::string>;

DirectoryList& as_directory_list(Control& control) {
  // A cast to a reference throws std::bad_cast for another kind of control, so there is no null to
  // check for.
  return dynamic_cast<DirectoryList&>(control);
}

// The folders a directory list shows, line by line.
std::vector<std::string> folders_of(Control& control) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < control.item_count(); ++i) {
    out.push_back(as_directory_list(control).line_path(static_cast<long>(i)).bytes());
  }
  return out;
}

TEST_F(ListControlsTest, DirectoryListShowsTheWayDownAndTheSubfolders) {
  // Made out of order, with a dot folder and a plain file beside them: the list must sort the
  // names, show them in capitals and leave out .cache and file.txt.
  drive.folder("data/old/zeta");
  drive.folder("data/old/Alpha");
  drive.folder("data/old/.cache");
  drive.file("data/old/file.txt");
  open("data/old");
  Control& dir = control("Dir1");
  EXPECT_EQ(dir.path(), "C:\\DATA\\OLD");
  EXPECT_EQ(folders_of(dir),
            (std::vector<std::string>{"C:\\", "C:\\DATA", "C:\\DATA\\OLD", "C:\\DATA\\OLD\\ALPHA",
                                      "C:\\DATA\\OLD\\ZETA"}));
  // Each level one further in; the path itself is highlighted.
  EXPECT_EQ(dir.item(2).bytes(),
            "  \x1F"
            "OLD");
  // The literal is split because a hex escape takes in every hex digit after it: joined, \x10
  // would swallow the A of ALPHA.
  EXPECT_EQ(dir.item(3).bytes(),
            "   \x10"
            "ALPHA");
  EXPECT_EQ(as_directory_list(dir).selected(), 2);
}

TEST_F(ListControlsTest, GivenPathsAreCleanedAndTakenFromTheListsOwn) {
  drive.folder("data/sub");
  drive.folder("d/inner");
  struct Case {
    const char* given;
    const char* path;
  };
  const Case cases[] = {
      {"sub", "C:\\DATA\\SUB"},
      {" c : [work] \\ data\t", "C:\\DATA"},
      {"..", "C:\\"},
      {"\\", "C:\\"},
      {"C:", "C:\\DATA"},
      {"C:\\DATA\\SUB\\", "C:\\DATA\\SUB"},
      {"d: [x]", "D:\\"},
      {"D:inner", "D:\\INNER"},
      {"/data/./sub/..", "C:\\DATA"},
  };
  open("data");
  for (const Case& c : cases) {
    control("Dir1").set_path("C:\\DATA");
    control("Dir1").set_path(c.given);
    EXPECT_EQ(control("Dir1").path(), c.path) << c.given;
  }
}

TEST_F(ListControlsTest, ChangeIsReportedOnlyWhenThePathDiffers) {
  drive.folder("data");
  open();
  control("Dir1").set_path("C:\\");
  control("Dir1").set_path("data");
  control("Dir1").set_path("c:\\data");
  runtime.process_queue();
  EXPECT_EQ(runtime.event_log(), (Log{"Lists.Dir1 Change"}));
}

TEST_F(ListControlsTest, FoldersThatCannotBeShownRaiseAndLeaveTheList) {
  drive.folder("data");
  open("data");
  struct Case {
    const char* given;
    int error;
  };
  for (const Case c : {Case{"missing", 76}, Case{"E:", 76}, Case{"Q:", 68}, Case{"a|b", 64}}) {
    EXPECT_EQ(dos::testing::error_of([&] { control("Dir1").set_path(c.given); }), c.error)
        << c.given;
    EXPECT_EQ(control("Dir1").path(), "C:\\DATA") << c.given;
  }
  runtime.process_queue();
  EXPECT_EQ(runtime.event_log(), Log{});
}

TEST_F(ListControlsTest, EnterAndDoubleClickOpenTheHighlightedFolder) {
  drive.folder("a/b");
  open();
  runtime.set_focus(control("Dir1"));
  keys({Key::kDown});  // highlights A: nothing opens yet
  EXPECT_EQ(control("Dir1").path(), "C:\\");
  keys({Key::kEnter});
  EXPECT_EQ(control("Dir1").path(), "C:\\A");
  // A single click only highlights; a double-click on B's line opens it.
  click("Dir1", 2);
  runtime.run_until_idle();
  EXPECT_EQ(control("Dir1").path(), "C:\\A");
  const auto [row, column] = cell("Dir1", 2, 3);
  InputEvent press;
  press.kind = InputEvent::Kind::kMouse;
  // The last 2 is the click count; this press alone opens the folder, with no release sent.
  press.mouse = MouseEvent{MouseAction::kPress, row, column, 2};
  backend.push(press);
  runtime.run_until_idle();
  EXPECT_EQ(control("Dir1").path(), "C:\\A\\B");
  const Log& log = runtime.event_log();
  // One from Enter on A, one from the double-click on B; moving the highlight adds none.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Lists.Dir1 Change"), 2);
}

TEST_F(ListControlsTest, OpeningAFolderRemovedMeanwhileSoundsTheBell) {
  drive.folder("a");
  open();
  runtime.set_focus(control("Dir1"));
  keys({Key::kDown});
  // Removed after the list was filled, so A's line is still there to open.
  std::filesystem::remove(drive.root() / "a");
  keys({Key::kEnter});
  EXPECT_EQ(control("Dir1").path(), "C:\\");
  EXPECT_EQ(backend.bells(), 1);
}

}  // namespace
}  // namespace forms::testing
