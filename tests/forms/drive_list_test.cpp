/*
 * Drives the Drive1 control of the fixture's form by keys, mouse clicks and direct calls, then
 * compares its text, the focus and the event log. Events from showing the form stay out of the
 * log, because the fixture switches logging on after it has run the queue.
 */
#include "list_controls_fixture.h"

namespace forms::testing {
namespace {

using Log = std::vector<std::string>;

TEST_F(ListControlsTest, DriveListHasALinePerDriveAndShowsTheCurrentOne) {
  open();
  // E: has a line although its folder does not exist, so a listed drive need not be reachable.
  EXPECT_EQ(items_of(control("Drive1")), (std::vector<std::string>{"C:", "D:", "E:", "Z:"}));
  EXPECT_EQ(control("Drive1").text(), "C:");
  EXPECT_EQ(control("Drive1").list_index(), 0);
}

TEST_F(ListControlsTest, KeysDropTheListDownAndTakeAnotherDriveOnce) {
  open();
  keys({Key::kDown});
  EXPECT_TRUE(dynamic_cast<DriveList&>(control("Drive1")).dropped_down());
  // The list is already down with C: chosen, so this Down moves to D: and Enter takes it.
  keys({Key::kDown, Key::kEnter});
  EXPECT_EQ(control("Drive1").text(), "D:");
  // Taking the drive already shown, or closing with Esc, changes nothing.
  keys({Key::kEnter, Key::kEnter, Key::kDown, Key::kEsc});
  EXPECT_EQ(control("Drive1").text(), "D:");
  EXPECT_EQ(runtime.event_log(), (Log{"Lists.Drive1 Change"}));
  EXPECT_TRUE(runtime.loaded_form("Lists")) << "Esc in the dropped list pressed Cancel";
  keys({Key::kEsc});
  EXPECT_EQ(runtime.event_log().back(), "Lists.Cancel Click");
}

TEST_F(ListControlsTest, MouseDropsTheListOverTheControlsBelowAndPicksALine) {
  open();
  click("Drive1");
  runtime.run_until_idle();
  // The dropped list covers Dir1: its lines D: and E: stand on the first rows of Dir1.
  const auto [row, column] = cell("Drive1", 3);
  // Row 0 is the control itself, so C: is at 1, D: at 2 and E: at 3.
  EXPECT_EQ(screen_row(row).substr(static_cast<std::size_t>(column), 2), "E:");
  backend.click(row, column + 5);
  runtime.run_until_idle();
  EXPECT_EQ(control("Drive1").text(), "E:");
  EXPECT_EQ(runtime.event_log(), (Log{"Lists.Drive1 Change"}));
  EXPECT_EQ(focus(), "Drive1");
}

TEST_F(ListControlsTest, LeavingTheDroppedListClosesIt) {
  open();
  keys({Key::kEnter, Key::kTab});
  EXPECT_FALSE(dynamic_cast<DriveList&>(control("Drive1")).dropped_down());
  EXPECT_EQ(focus(), "Dir1");
}

TEST_F(ListControlsTest, SettingTheDriveIsSilentAndAnUnknownDriveRaises68) {
  open();
  // The letter's case and the label after the colon do not matter.
  control("Drive1").set_text("d: [label]");
  EXPECT_EQ(control("Drive1").text(), "D:");
  EXPECT_EQ(dos::testing::error_of([&] { control("Drive1").set_text("Q:"); }), 68);
  EXPECT_EQ(control("Drive1").text(), "D:");
  // A Change event queued by set_text would reach the log here.
  runtime.process_queue();
  EXPECT_EQ(runtime.event_log(), Log{});
}

}  // namespace
}  // namespace forms::testing
