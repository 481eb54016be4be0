/*
 * Drives the main window through simulated keys and clicks and checks which control holds the
 * focus, what Browse is set to pick and what stands on the screen. Input is queued in the backend
 * and handled once the runtime runs, so a test can line up several keys before any is processed.
 * Several checks compare the runtime's event log, which is cleared first where the events of the
 * start are not wanted.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/startup.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"
#include "mainfrm/names.h"
#include "support/program_on_drive.h"
#include "support/temp_drive.h"

namespace {

namespace names = mainfrm::names;

using Log = std::vector<std::string>;

class MainWindowTest : public ::testing::Test, public test_support::ProgramOnDrive<> {
 protected:
  MainWindowTest() {
    // Logging is switched on before start, since the first GotFocus happens there and a test
    // expects it.
    runtime.set_event_logging(true);
    start();
    // Arriving at Go loads the descriptions: an empty file loads quietly.
    drive.file("EMPTY.TXT");
    control(names::kDescriptionFileField).set_text("C:\\EMPTY.TXT");
  }
  // A click one cell inside the control.
  void click_inside(std::string_view name) { click_on(name, 1, 1); }
  // The target lives in Browse's tag: arriving at Text2 sets it to 1 and at Text3 to 2, while the
  // buttons leave it as it is.
  std::string target() { return control(names::kBrowseButton).tag().bytes(); }
};

TEST_F(MainWindowTest, StartsWithTheFocusInText2AndTheBrowseTargetOne) {
  EXPECT_EQ(focus(), names::kSpecificationField);
  EXPECT_EQ(target(), names::kDirectoryTarget);
  EXPECT_EQ(runtime.event_log(), (Log{"Mainfrm.Text2 GotFocus"}));
}

TEST_F(MainWindowTest, TabCyclesTheFieldsAndButtonsAndSetsTheTarget) {
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    backend.key(forms::Key::kTab);
    runtime.run_until_idle();
    seen.push_back(focus() + "/" + target());
  }
  EXPECT_EQ(seen, (Log{"Text3/2", "Command1/2", "Command2/2", "Command3/2", "Text2/1"}));
}

TEST_F(MainWindowTest, ClickingBrowseFromText3KeepsTargetTwo) {
  backend.key(forms::Key::kTab);
  click_inside(names::kBrowseButton);
  runtime.run_until_idle();
  // The click opened the picker, which took the focus from Browse.
  EXPECT_EQ(focus(), "Drive1");
  EXPECT_EQ(target(), names::kFileTarget);
}

TEST_F(MainWindowTest, ClickingTheListOrTheBoxChangesNothingButTheFocus) {
  runtime.clear_event_log();
  click_inside(names::kArchiveList);
  click_inside(names::kDescriptionBox);
  runtime.run_until_idle();
  EXPECT_EQ(target(), names::kDirectoryTarget);
  EXPECT_EQ(runtime.event_log(), (Log{"Mainfrm.Text2 LostFocus", "Mainfrm.List1 GotFocus",
                                      "Mainfrm.List1 LostFocus", "Mainfrm.Text1 GotFocus"}));
}

TEST_F(MainWindowTest, EveryArrivalAtGoQueuesItsGainedFocus) {
  runtime.clear_event_log();
  // The keys wait in the queue together and lead to Text3, Go, Browse and back to Go, so two
  // arrivals must be logged even though nothing ran in between.
  for (const forms::Key key :
       {forms::Key::kTab, forms::Key::kTab, forms::Key::kTab, forms::Key::kBackTab}) {
    backend.key(key);
  }
  runtime.run_until_idle();
  const Log& log = runtime.event_log();
  EXPECT_EQ(std::ranges::count(log, std::string("Mainfrm.Command1 GotFocus")), 2);
}

TEST_F(MainWindowTest, AClickOnGoFocusesItThenPressesIt) {
  runtime.clear_event_log();
  click_inside(names::kGoButton);
  backend.key(forms::Key::kEnter);  // closes the batch's message about the empty list
  runtime.run_until_idle();
  // The focus must come before the press, because the arrival at Go is what loads the
  // descriptions.
  EXPECT_EQ(runtime.event_log(), (Log{"Mainfrm.Text2 LostFocus", "Mainfrm.Command1 GotFocus",
                                      "Mainfrm.Command1 Click"}));
}

TEST_F(MainWindowTest, QuitTakesTheWindowsOffClearsTheScreenAndEndsAtOnce) {
  backend.alt('q');
  backend.key(forms::Key::kTab);  // never handled
  runtime.clear_event_log();
  EXPECT_EQ(runtime.run(), 0);
  EXPECT_FALSE(backend.on_screen());
  EXPECT_EQ(backend.plain_screen_clears(), 1);
  EXPECT_EQ(runtime.text_mode(), forms::kTextMode80Mono);
  // No LostFocus of Command3 follows, which shows that the waiting Tab was dropped.
  EXPECT_EQ(runtime.event_log(), (Log{"Mainfrm.Text2 LostFocus", "Mainfrm.Command3 GotFocus",
                                      "Mainfrm.Command3 Click"}));
  EXPECT_TRUE(backend.shut_down());
}

TEST_F(MainWindowTest, ClosingTheMainWindowEndsTheProgramEvenWithAnotherFormOpen) {
  forms::FormDescription other;
  other.name = "Other";
  // Placed at row 6, the second form leaves the main window's top row 2 free for the click.
  other.top = 6;
  other.left = 10;
  other.height = 5;
  other.width = 20;
  runtime.register_form(other);
  runtime.show("Other");
  backend.click(2, 3 + 2);  // the main window's control box
  EXPECT_EQ(runtime.run(), 0);
  EXPECT_EQ(runtime.loaded_form(names::kForm), nullptr);
}

// Counts pieces and not bytes: a box-drawing character takes several bytes in UTF-8, so
// std::string(count, c) cannot build such a run.
std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST_F(MainWindowTest, DrawsTheMainWindowAtRowTwoColumnThree) {
  control(names::kSpecificationField).set_text("C:\\ARC\\*.ZIP");
  runtime.present();
  const forms::CellScreen& screen = backend.screen();
  const std::string blank(4, ' ');
  // A row is 80 cells: 3 left of the window, 73 for the window and 4 to its right.
  EXPECT_EQ(screen.row_text(2),
            "   ┌[■]" + repeat("─", 27) + " Quillet! " + repeat("─", 31) + "┐" + blank);
  EXPECT_EQ(screen.row_text(4), "   │" + std::string(4, ' ') + "File Spec: " + "C:\\ARC\\*.ZIP" +
                                    std::string(44, ' ') + "│" + blank);
  EXPECT_EQ(screen.row_text(8), "   │" + std::string(5, ' ') + "Input Files" +
                                    std::string(24, ' ') + "Input File ID" + std::string(18, ' ') +
                                    "│" + blank);
  EXPECT_EQ(screen.row_text(20), "   │    │   Go!    │" + std::string(14, ' ') + "│  Browse  │" +
                                     std::string(13, ' ') + "│   Quit   │    │" + blank);
  EXPECT_EQ(screen.row_text(22), "   └" + repeat("─", 71) + "┘" + blank);
  // Colours (foreground, background): the form 15 on 3, the fields 0 on 7, the buttons in
  // the button colour 0 on 3 with their access keys 15 on 3.
  const std::string outside = repeat("70", 3);
  // Two hex digits stand for a cell. The 16 cells of f3 are the border, 4 blanks and the 11
  // characters of the label, so the field starts at column 3 + 16 = 19, where the caret is
  // expected below.
  EXPECT_EQ(screen.row_colours(4),
            outside + repeat("f3", 16) + repeat("07", 54) + repeat("f3", 3) + repeat("70", 4));
  // Twelve cells from column 8, the width of Go; the fifth is the G, its access key.
  EXPECT_EQ(screen.row_colours(20).substr(2 * 8, 2 * 12), repeat("03", 4) + "f3" + repeat("03", 7));
  // The caret stands in Text2; setting a text puts it at the start.
  EXPECT_EQ(screen.caret, (forms::Caret{4, 19, true}));
}

TEST_F(MainWindowTest, ScreenHandOffKeepsTheFocusAndReportsNothing) {
  runtime.clear_event_log();
  runtime.hide_all_windows();
  runtime.set_text_mode(forms::kTextMode80Mono);
  runtime.set_text_mode(forms::kTextMode80Colour);
  runtime.show_all_windows();
  runtime.run_until_idle();
  EXPECT_EQ(focus(), names::kSpecificationField);
  // Hiding and showing must not look like a change of focus: a GotFocus on Go would load the file
  // again.
  EXPECT_TRUE(runtime.event_log().empty());
  EXPECT_EQ(backend.screen().row_text(2).substr(3, 3), "┌");
}

}  // namespace
