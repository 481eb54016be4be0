/*
 * Runs whole forms on a headless backend and checks focus, event order, window handling, modal
 * boxes, screen modes and pasting. A test queues keys, mouse actions and probes on the backend,
 * and they take effect when the run time works through them in run_until_idle, run or message_box.
 * The outcome is then read from the event log, the focus, the controls or the backend's screen.
 * Because message_box does not return until its box is gone, whatever should happen while it is up
 * has to be queued before the call.
 */
#include <gtest/gtest.h>

#include <new>

#include "dos/error.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"

namespace forms {
namespace {

// Fills in default colours, so that a form's table below gives just place, tab order, caption and
// settings.
ControlDescription control(std::string name, ControlKind kind, int top, int left, int height,
                           int width, int tab_index, bool tab_stop, dos::Text caption = "",
                           ControlSettings settings = {}) {
  return ControlDescription{std::move(name),
                            kind,
                            top,
                            left,
                            height,
                            width,
                            tab_index,
                            tab_stop,
                            std::move(caption),
                            kDefaultColour,
                            kDefaultColour,
                            settings};
}

ControlSettings cancel() {
  ControlSettings settings;
  settings.cancel_button = true;
  return settings;
}

// Every focus and click event of every control is bound to a handler that logs it; the
// run time's own log shows the order in which events ran.
FormDescription pad_form(std::string name, int top, int left) {
  FormDescription form;
  form.name = std::move(name);
  form.module = "PAD";
  form.caption = "Pad";
  form.top = top;
  form.left = left;
  form.height = 10;
  form.width = 40;
  form.frame.sizable = true;
  // The declaration order differs from the tab indexes: Ok is declared second but has index 4, so
  // a tab order taken from the declarations would show up in the tests.
  form.controls = {
      control("One", ControlKind::kTextBox, 0, 0, 1, 10, 0, kTabStop),
      control("Ok", ControlKind::kCommandButton, 6, 0, 1, 8, 4, kTabStop, "&Ok"),
      control("Two", ControlKind::kTextBox, 1, 0, 1, 10, 1, kTabStop),
      control("Listing", ControlKind::kListBox, 2, 0, 3, 10, 2, kNoTabStop),
      control("Caption", ControlKind::kLabel, 0, 12, 1, 10, 3, kNoTabStop, "Name:"),
      control("Stop", ControlKind::kCommandButton, 6, 10, 1, 8, 5, kTabStop, "&Stop", cancel()),
  };
  // These bindings carry no function. They give the run time an event to log, and a test that
  // needs code to run puts its own binding in front of them.
  for (const char* c : {"One", "Two", "Ok", "Stop", "Listing"}) {
    for (const Event event : {Event::kGotFocus, Event::kLostFocus, Event::kClick}) {
      form.events.push_back(EventBinding{c, event, std::string(c) + "_Event", nullptr});
    }
  }
  return form;
}

// Registers two forms that do not overlap: Pad has rows 1 to 10 and Other rows 12 to 21, so a
// click meant for one cannot land on the other.
class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() {
    runtime.register_form(pad_form("Pad", 1, 1));
    runtime.register_form(pad_form("Other", 12, 30));
    runtime.set_event_logging(true);
  }
  // The cell is worked out when the click is queued, so window moves still waiting in the queue
  // are not taken into account.
  void click_on(std::string_view form, std::string_view name, int row = 0, int column = 0) {
    const auto [r, c] = runtime.screen_cell(runtime.control(form, name));
    backend.click(r + row, c + column);
  }
  std::string focus_name() const {
    return runtime.focus() ? runtime.focus()->form().name() + "." + runtime.focus()->name()
                           : "none";
  }
  // Emptying the log after copying it lets the next check see just the events that came later.
  std::vector<std::string> take_log() {
    std::vector<std::string> log = runtime.event_log();
    runtime.clear_event_log();
    return log;
  }

  HeadlessBackend backend;
  Runtime runtime{backend};
};

using Log = std::vector<std::string>;

TEST_F(RuntimeTest, ControlsAreFoundByNameInAnyCase) {
  runtime.control("PAD", "one").set_text("x");
  EXPECT_EQ(runtime.control("pad", "ONE").text(), dos::Text("x"));
  // A missing control on a known form and an unknown form give the same error.
  for (const auto& [form, name] : {std::pair{"Pad", "Three"}, std::pair{"Nowhere", "One"}}) {
    try {
      runtime.control(form, name);
      ADD_FAILURE() << form << "." << name;
    } catch (const dos::RuntimeError& error) {
      EXPECT_TRUE(error.is(dos::ErrorCode::kPropertyOrControlNotFound));
    }
  }
  // A property the kind lacks is not found either.
  EXPECT_THROW(runtime.control("Pad", "Ok").add_item("x"), dos::RuntimeError);
}

TEST_F(RuntimeTest, ReachingAControlLoadsItsFormHiddenOnceAndUnloadForgetsIt) {
  int loads = 0;
  FormDescription counted = pad_form("Counted", 1, 1);
  // A form's own events are bound under the form's name in place of a control's.
  counted.events.push_back(
      EventBinding{"Counted", Event::kLoad, "Form_Load", [&](Runtime&) { ++loads; }});
  runtime.register_form(counted);
  // This first access loads the form and runs its load event. The explicit load that follows finds
  // it loaded, so the count stays at 1 and the text survives.
  runtime.control("Counted", "One").set_text("kept");
  runtime.load("Counted");
  EXPECT_EQ(loads, 1);
  EXPECT_FALSE(runtime.loaded_form("Counted")->visible());
  EXPECT_EQ(runtime.control("Counted", "One").text(), dos::Text("kept"));
  runtime.unload("Counted");
  // Reaching the control again loads a fresh form, hence the empty text and the second load event.
  EXPECT_EQ(runtime.control("Counted", "One").text(), dos::Text());
  EXPECT_EQ(loads, 2);
}

TEST_F(RuntimeTest, ShowGivesTheFocusToTheFirstTabStopAndReportsIt) {
  runtime.show("Pad");
  runtime.process_queue();
  EXPECT_EQ(focus_name(), "Pad.One");
  EXPECT_EQ(take_log(), (Log{"Pad.One GotFocus"}));
}

TEST_F(RuntimeTest, TabOrderFollowsTabIndexOverEnabledVisibleTabStops) {
  runtime.show("Pad");
  // With Ok disabled, and Listing and Caption no tab stops, the ring is One, Two, Stop. The third
  // Tab wraps to One and the back tab wraps the other way to Stop.
  runtime.control("Pad", "Ok").set_enabled(false);
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    backend.key(Key::kTab);
    runtime.run_until_idle();
    seen.push_back(focus_name());
  }
  backend.key(Key::kBackTab);
  runtime.run_until_idle();
  seen.push_back(focus_name());
  EXPECT_EQ(seen, (Log{"Pad.Two", "Pad.Stop", "Pad.One", "Pad.Stop"}));
}

TEST_F(RuntimeTest, FocusMovedByAHandlerIsReportedAfterItLostThenGained) {
  FormDescription form = pad_form("Mover", 1, 1);
  // pad_form has already bound this click without a function, so the new binding goes in front to
  // be met first.
  form.events.insert(form.events.begin(),
                     EventBinding{"Ok", Event::kClick, "Ok_Click", [](Runtime& rt) {
                                    // The log must show Ok's Click before the LostFocus and
                                    // GotFocus that this call causes.
                                    rt.set_focus("Mover", "Two");
                                    rt.control("Mover", "One").set_text("done");
                                  }});
  runtime.register_form(form);
  runtime.show("Mover");
  runtime.process_queue();
  take_log();
  backend.key(Key::kTab);  // to Two
  backend.key(Key::kTab);  // to Ok (the list is no tab stop)
  backend.key(Key::kEnter);
  runtime.run_until_idle();
  EXPECT_EQ(take_log(), (Log{"Mover.One LostFocus", "Mover.Two GotFocus", "Mover.Two LostFocus",
                             "Mover.Ok GotFocus", "Mover.Ok Click", "Mover.Ok LostFocus",
                             "Mover.Two GotFocus"}));
}

TEST_F(RuntimeTest, ButtonsArePressedByEnterSpaceAccessKeyAndEsc) {
  runtime.show("Pad");
  runtime.process_queue();
  take_log();
  backend.alt('o');  // gives Ok the focus and presses it
  // Ok has the focus from the access key, so the space presses it again and gives the second Click
  // in the log.
  backend.key(Key::kChar, ' ');
  backend.key(Key::kEsc);  // presses the cancel button; the focus stays
  runtime.run_until_idle();
  EXPECT_EQ(take_log(), (Log{"Pad.One LostFocus", "Pad.Ok GotFocus", "Pad.Ok Click", "Pad.Ok Click",
                             "Pad.Stop Click"}));
  EXPECT_EQ(focus_name(), "Pad.Ok");
}

TEST_F(RuntimeTest, ClickFocusesOnPressAndPressesOnlyWhenReleasedOverTheButton) {
  runtime.show("Pad");
  runtime.process_queue();
  take_log();
  click_on("Pad", "Ok", 0, 2);
  const auto [row, column] = runtime.screen_cell(runtime.control("Pad", "Stop"));
  // The press alone moves the focus to Stop. Stop is 8 cells wide, so a release 20 columns further
  // on misses it and no Click follows.
  backend.mouse(MouseAction::kPress, row, column);
  backend.mouse(MouseAction::kRelease, row, column + 20);  // let go elsewhere
  runtime.run_until_idle();
  EXPECT_EQ(take_log(), (Log{"Pad.One LostFocus", "Pad.Ok GotFocus", "Pad.Ok Click",
                             "Pad.Ok LostFocus", "Pad.Stop GotFocus"}));
}

TEST_F(RuntimeTest, ClickGivesFocusToANonTabStopButNotToALabel) {
  runtime.show("Pad");
  click_on("Pad", "Listing");
  runtime.run_until_idle();
  EXPECT_EQ(focus_name(), "Pad.Listing");
  click_on("Pad", "Caption");
  runtime.run_until_idle();
  EXPECT_EQ(focus_name(), "Pad.Listing");
}

TEST_F(RuntimeTest, TwoFormsAreActivatedByAClickAndKeysGoToTheActiveOne) {
  runtime.show("Pad");
  runtime.show("Other");
  runtime.process_queue();
  EXPECT_EQ(focus_name(), "Other.One");
  take_log();
  // One click both activates Pad and picks the control: the focus goes straight to Two, with no
  // GotFocus for One in between.
  click_on("Pad", "Two");
  backend.type("ab");
  runtime.run_until_idle();
  EXPECT_EQ(take_log(), (Log{"Other.One LostFocus", "Pad.Two GotFocus"}));
  EXPECT_EQ(runtime.control("Pad", "Two").text(), dos::Text("ab"));
  // The title bar of the other form brings it back with its own focus.
  const Rect other = runtime.loaded_form("Other")->window();
  // Column 10 of the title bar keeps clear of the control box near its left end, which would close
  // the window.
  backend.click(other.top, other.left + 10);
  runtime.run_until_idle();
  EXPECT_EQ(focus_name(), "Other.One");
}

TEST_F(RuntimeTest, WindowsMoveByTheTitleBarResizeByTheCornerAndCloseByTheControlBox) {
  runtime.show("Pad");
  runtime.run_until_idle();
  // The title bar is dragged 2 rows down and 5 columns right, which takes the window from 1, 1 to
  // 3, 6.
  backend.mouse(MouseAction::kPress, 1, 20);
  backend.mouse(MouseAction::kMove, 3, 25);
  backend.mouse(MouseAction::kRelease, 3, 25);
  // The corner of the moved window is at 3 + 10 - 1 = 12 and 6 + 40 - 1 = 45. Dragging it by 2 and
  // 5 makes the size 12 by 45.
  backend.mouse(MouseAction::kPress, 3 + 9, 6 + 39);
  backend.mouse(MouseAction::kMove, 3 + 11, 6 + 44);
  backend.mouse(MouseAction::kRelease, 3 + 11, 6 + 44);
  runtime.run_until_idle();
  const Rect moved = runtime.loaded_form("Pad")->window();
  EXPECT_EQ((std::vector<int>{moved.top, moved.left, moved.height, moved.width}),
            (std::vector<int>{3, 6, 12, 45}));
  backend.click(3, 6 + 2);
  EXPECT_EQ(runtime.run(), 0);  // no form left: the loop ends with status 0
  EXPECT_EQ(runtime.loaded_form("Pad"), nullptr);
  EXPECT_TRUE(backend.shut_down());
}

TEST_F(RuntimeTest, AnUncaughtRuntimeErrorEndsThroughTheFatalPathWithItsHandlerName) {
  FormDescription form = pad_form("Failing", 1, 1);
  form.module = "FAILING";
  form.events.insert(form.events.begin(),
                     EventBinding{"Ok", Event::kClick, "Ok_Click",
                                  [](Runtime&) { dos::raise(dos::ErrorCode::kDiskFull); }});
  // Memory running out is error 7.
  form.events.insert(form.events.begin(), EventBinding{"Stop", Event::kClick, "Stop_Click",
                                                       [](Runtime&) { throw std::bad_alloc(); }});
  runtime.register_form(form);
  std::vector<std::string> reports;
  // This handler returns, so the loop goes on and the second failure is reported as well.
  runtime.set_fatal_handler(
      [&](const dos::RuntimeError& error, std::string_view module, std::string_view where) {
        reports.push_back(std::to_string(error.number()) + " " + std::string(module) + " " +
                          std::string(where));
      });
  runtime.show("Failing");
  // The access key works in either case: an earlier test sends a small o.
  backend.alt('O');
  backend.key(Key::kEsc);
  runtime.run_until_idle();
  EXPECT_EQ(reports, (Log{"61 FAILING Ok_Click", "7 FAILING Stop_Click"}));
}

TEST_F(RuntimeTest, MessageBoxIsModalAndClosedByEnterOrEsc) {
  runtime.show("Pad");
  runtime.process_queue();
  take_log();
  for (const Key close : {Key::kEnter, Key::kEsc}) {
    backend.key(Key::kTab);  // refused: Pad takes no input while the box is up
    backend.type("zz");
    click_on("Pad", "Two");
    // The closing key comes last in the script, so the keys and the click before it meet the open
    // box.
    backend.key(close);
    runtime.message_box("Bad input", "first line\r\nsecond line");
    EXPECT_FALSE(runtime.modal_form_up());
    EXPECT_EQ(focus_name(), "Pad.One");
  }
  EXPECT_EQ(runtime.control("Pad", "Two").text(), dos::Text());
  EXPECT_EQ(take_log(), (Log{}));  // the box's focus is not reported
}

TEST_F(RuntimeTest, MessageBoxShowsItsLinesAndRefusesAModelessShowMeanwhile) {
  runtime.show("Pad");
  std::string box_screen;
  int show_error = 0;
  // The probe runs when the loop reaches it in the script. Queued ahead of Enter, it sees the box
  // while it is still up.
  backend.probe([&] {
    box_screen = backend.screen().to_string();
    // Catching inside the probe keeps the error from passing out through message_box and ending
    // the test early.
    try {
      runtime.show("Other");
    } catch (const dos::RuntimeError& error) {
      show_error = error.number();
    }
  });
  backend.key(Key::kEnter);
  runtime.message_box("Error", "No such file\r\nTry again");
  EXPECT_NE(box_screen.find("No such file"), std::string::npos);
  EXPECT_NE(box_screen.find("Try again"), std::string::npos);
  EXPECT_NE(box_screen.find("OK"), std::string::npos);
  EXPECT_NE(box_screen.find(" Error "), std::string::npos);
  EXPECT_EQ(show_error, 401);
  // Once the box has closed, its text must be gone from the screen.
  EXPECT_EQ(backend.screen().to_string().find("No such file"), std::string::npos);
}

TEST_F(RuntimeTest, HidingTheWindowsEndsAModalBox) {
  runtime.show("Pad");
  int show_error = 0;
  // No closing key is queued, so message_box can return here just because hiding the windows ends
  // the box. Showing them again in the same probe must then raise no error.
  backend.probe([&] {
    runtime.hide_all_windows();
    try {
      runtime.show_all_windows();
    } catch (const dos::RuntimeError& error) {
      show_error = error.number();
    }
  });
  runtime.message_box("Error", "gone");
  EXPECT_EQ(show_error, 0);
  EXPECT_FALSE(runtime.modal_form_up());
}

TEST_F(RuntimeTest, ProgramEndingWhileAMessageBoxIsUpTakesTheBoxAway) {
  runtime.show("Pad");
  // The script is used up: the input has ended.
  EXPECT_THROW(runtime.message_box("Error", "the input ends"), EndProgram);
  EXPECT_FALSE(runtime.modal_form_up());
  EXPECT_EQ(runtime.loaded_form("MessageBox"), nullptr);
  // Draws the screen again, so that the check below looks at what is left after the box was taken
  // away.
  runtime.present();
  EXPECT_EQ(backend.screen().to_string().find("the input ends"), std::string::npos);
}

TEST_F(RuntimeTest, ScreenOperationsKeepTheirRules) {
  // Gives the error number, or 0 when the operation raises nothing.
  const auto error_of = [](auto&& operation) {
    try {
      operation();
    } catch (const dos::RuntimeError& error) {
      return error.number();
    }
    return 0;
  };
  runtime.show("Pad");
  runtime.process_queue();
  // The text mode cannot change while the windows are on the screen; they have to be hidden first.
  EXPECT_EQ(error_of([&] { runtime.set_text_mode(kTextMode80Mono); }), 272);
  runtime.hide_all_windows();
  EXPECT_FALSE(backend.on_screen());
  EXPECT_TRUE(runtime.loaded_form("Pad")->visible());  // its own setting is kept
  EXPECT_EQ(error_of([&] { runtime.set_text_mode(kTextMode80Mono); }), 0);
  EXPECT_EQ(error_of([&] { runtime.set_text_mode(kTextMode80Mono); }), 0);
  EXPECT_EQ(backend.plain_screen_clears(), 1);  // only when the mode changes
  // A number that is no known mode is an illegal argument, error 5, even with the windows hidden.
  EXPECT_EQ(error_of([&] { runtime.set_text_mode(4); }), 5);
  EXPECT_EQ(error_of([&] { runtime.set_text_mode(kTextMode40Mono); }), 0);
  // The windows cannot come back in a 40-column mode. Error 271 lasts until an 80-column mode is
  // set.
  EXPECT_EQ(error_of([&] { runtime.show_all_windows(); }), 271);
  EXPECT_EQ(error_of([&] { runtime.set_text_mode(kTextMode80Colour); }), 0);
  EXPECT_EQ(error_of([&] { runtime.show_all_windows(); }), 0);
  EXPECT_TRUE(backend.on_screen());
  EXPECT_EQ(focus_name(), "Pad.One");
  EXPECT_EQ(take_log(), (Log{"Pad.One GotFocus"}));  // none for the focus on return
}

TEST_F(RuntimeTest, APasteGoesToTheFocusedTextBoxOnlyAndNeverPressesAButton) {
  runtime.show("Pad");
  runtime.process_queue();
  take_log();
  // The line end at the close of the paste is dropped, so One ends up with just ab.
  backend.paste("ab\r");  // Pad.One has the focus
  backend.key(Key::kTab);
  backend.key(Key::kTab);  // to Ok: a paste there is dropped, Enter and all
  backend.paste("\r s");
  runtime.run_until_idle();
  EXPECT_EQ(runtime.control("Pad", "One").text(), dos::Text("ab"));
  EXPECT_EQ(take_log(),
            (Log{"Pad.One LostFocus", "Pad.Two GotFocus", "Pad.Two LostFocus", "Pad.Ok GotFocus"}));
  // A paste that no text box takes is dropped without a bell.
  EXPECT_EQ(backend.bells(), 0);
  // While a box is up, its button has the focus: the paste reaches nothing.
  backend.paste("zz");
  backend.key(Key::kEnter);
  runtime.message_box("Box", "text");
  runtime.set_focus("Pad", "Two");
  // There is room for one more byte, so y goes in, z is cut and the bell rings once.
  runtime.control("Pad", "Two").set_text(dos::Text(dos::kTextMax - 1, 'x'));
  backend.paste("yz");
  runtime.run_until_idle();
  EXPECT_EQ(runtime.control("Pad", "Two").text().size(), dos::kTextMax);
  EXPECT_EQ(backend.bells(), 1);  // cut at the longest text
}

TEST_F(RuntimeTest, AFormThatWouldReachTheStatusLineIsDrawnHigher) {
  // On 24 rows the windows have rows 0 to 22: the last row is the status line's.
  backend.set_visible_rows(24);
  runtime.register_form(pad_form("Low", 15, 10));  // rows 15 to 24: two too many
  runtime.show("Pad");
  runtime.show("Low");
  runtime.run_until_idle();
  Form& low = *runtime.loaded_form("Low");
  // The declared place is kept apart from the drawn one. The form would end at 15 + 10 = 25 but
  // has 23 rows to stand in, so it is drawn 2 rows higher, at 13.
  EXPECT_EQ(low.own_window().top, 15);
  EXPECT_EQ(low.window().top, 13);
  EXPECT_EQ(runtime.loaded_form("Pad")->window().top, 1);  // it fits: where it was declared
  // Each form made by pad_form has the caption Pad, so this is the title bar of Low.
  EXPECT_NE(backend.screen().row_text(13).find("Pad"), std::string::npos);
  EXPECT_EQ(backend.screen().row_text(22).substr(10, 3), "└");
  // The mouse finds the controls where they are drawn.
  EXPECT_EQ(runtime.screen_cell(runtime.control("Low", "Two")), std::make_pair(15, 11));
  // The window is drawn at 13, 10; one cell of frame and row 1 of the interior put Two at 15, 11.
  click_on("Low", "Two");
  runtime.run_until_idle();
  EXPECT_EQ(focus_name(), "Low.Two");
  // Dragged by its title bar where it is drawn; pushed down, it stays above the status line.
  backend.mouse(MouseAction::kPress, 13, 30);
  // Three rows up and two columns right: from 13, 10 to 10, 12.
  backend.mouse(MouseAction::kMove, 10, 32);
  backend.mouse(MouseAction::kRelease, 10, 32);
  runtime.run_until_idle();
  EXPECT_EQ(low.window().top, 10);
  EXPECT_EQ(low.window().left, 12);
  backend.mouse(MouseAction::kPress, 10, 30);
  // The drag asks for top 23, but a window 10 rows high has to start at 13 to end on row 22.
  backend.mouse(MouseAction::kMove, 23, 30);
  backend.mouse(MouseAction::kRelease, 23, 30);
  runtime.run_until_idle();
  EXPECT_EQ(low.window().top, 13);
  // Resized by its corner no taller than the rows above the status line.
  backend.mouse(MouseAction::kPress, 22, 12 + 39);
  backend.mouse(MouseAction::kMove, 30, 12 + 39);
  backend.mouse(MouseAction::kRelease, 30, 12 + 39);
  runtime.run_until_idle();
  EXPECT_EQ(low.window().top + low.window().height, 23);
  // On 25 rows it stands one row lower, still above the status line.
  backend.set_visible_rows(25);
  // Unloading drops the place and size set by dragging. The form starts again from its declared
  // top 15 and is lifted to 24 - 10 = 14.
  runtime.unload("Low");
  runtime.show("Low");
  EXPECT_EQ(runtime.loaded_form("Low")->window().top, 14);
}

TEST_F(RuntimeTest, AMessageBoxIsCentredOnTheRowsShown) {
  runtime.show("Pad");
  // -1 means not found yet; the search in the probe stops at the first row that holds the title.
  int top_on_25 = -1;
  int top_on_24 = -1;
  for (int* top : {&top_on_25, &top_on_24}) {
    backend.set_visible_rows(top == &top_on_25 ? 25 : 24);
    backend.probe([&, top] {
      for (int row = 0; row < kScreenRows && *top < 0; ++row) {
        if (backend.screen().row_text(row).find(" Note ") != std::string::npos) *top = row;
      }
    });
    // Queued after the probe, so the box is still up when its row is looked for.
    backend.key(Key::kEnter);
    runtime.message_box("Note", "one\r\ntwo\r\nthree");  // 8 rows high
  }
  EXPECT_EQ(top_on_25, 8);  // centred on the rows above the status line
  // With 23 rows free, (23 - 8) / 2 is rounded down to 7; with 24 it is exactly 8.
  EXPECT_EQ(top_on_24, 7);
}

}  // namespace
}  // namespace forms
