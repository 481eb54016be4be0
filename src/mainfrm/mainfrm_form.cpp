// The description of the main window, Mainfrm: the form's settings, its eleven controls
// in tab order and its event table. Positions and sizes are in cells; a
// control's top and left count from the top-left cell inside the frame.
#include "browse/browse_action.h"
#include "mainfrm/mainfrm.h"

namespace mainfrm {

namespace {

using forms::Alignment;
using forms::ControlKind;
using forms::ControlSettings;
using forms::Event;
using forms::kDefaultColour;
using forms::kNoTabStop;
using forms::kTabStop;

constexpr ControlKind kTextBox = ControlKind::kTextBox;
constexpr ControlKind kListBox = ControlKind::kListBox;
constexpr ControlKind kButton = ControlKind::kCommandButton;
constexpr ControlKind kLabel = ControlKind::kLabel;
constexpr int kButtonColour = kDefaultColour;

ControlSettings field() {  // border style 1, no scroll bars
  ControlSettings settings;
  settings.border_style = 1;
  return settings;
}

ControlSettings description_box() {  // border style 1, no scroll bars, lines wrap
  ControlSettings settings = field();
  settings.multi_line = true;
  return settings;
}

ControlSettings sorted() {
  ControlSettings settings;
  settings.sorted = true;
  return settings;
}

ControlSettings aligned(Alignment alignment) {  // no border
  ControlSettings settings;
  settings.alignment = alignment;
  return settings;
}

ControlSettings centred() {
  return aligned(Alignment::kCentre);
}
ControlSettings right_aligned() {
  return aligned(Alignment::kRight);
}

ControlSettings plain() {
  return ControlSettings{};
}

}  // namespace

forms::FormDescription description() {
  forms::FormDescription form;
  form.name = std::string(kFormName);
  form.module = "MAINFRM";
  form.caption = "Quillet!";
  form.top = 2;
  form.left = 3;
  form.height = 21;
  form.width = 73;
  form.background = 3;
  form.foreground = 15;
  form.frame.sizable = true;
  form.frame.control_box = true;

  // clang-format off
  form.controls = {
    // name       kind      top left h   w   tab tab stop    caption          back fore           other settings
    {"Text2",    kTextBox,  1, 15,  1, 54,  0, kTabStop,   "",              7,  0,             field()},
    {"Text3",    kTextBox,  3, 15,  1, 54,  1, kTabStop,   "",              7,  0,             field()},
    {"Command1", kButton,  16,  4,  3, 12,  2, kTabStop,   "&Go!",          3,  kButtonColour, plain()},
    {"Command2", kButton,  16, 30,  3, 12,  3, kTabStop,   "&Browse",       3,  kButtonColour, plain()},
    {"Command3", kButton,  16, 55,  3, 12,  4, kTabStop,   "&Quit",         3,  kButtonColour, plain()},
    {"List1",    kListBox,  6,  2,  9, 17,  5, kNoTabStop, "",              7,  0,             sorted()},
    {"Label1",   kLabel,    5,  2,  1, 17,  6, kNoTabStop, "Input Files",   3, 15,             centred()},
    {"Text1",    kTextBox,  6, 24,  9, 45,  7, kNoTabStop, "",              7,  0,             description_box()},
    {"Label2",   kLabel,    5, 24,  1, 45,  8, kNoTabStop, "Input File ID", 3, 15,             centred()},
    {"Label3",   kLabel,    1,  2,  1, 12,  9, kNoTabStop, "File Spec:",    3, 15,             right_aligned()},
    {"Label4",   kLabel,    3,  2,  1, 12, 10, kNoTabStop, "File ID:",      3, 15,             right_aligned()},
  };

  form.events = {
    // control    event               handler name          action
    {"Text2",    Event::kGotFocus,  "Text2_GotFocus",    text2_got_focus},
    {"Text3",    Event::kGotFocus,  "Text3_GotFocus",    text3_got_focus},
    {"Text2",    Event::kLostFocus, "Text2_LostFocus",   fill_archive_list},
    {"Command1", Event::kGotFocus,  "Command1_GotFocus", load_descriptions},
    {"Command1", Event::kClick,     "Command1_Click",    run_batch},
    {"Command2", Event::kClick,     "Command2_Click",    browse::browse_pressed},
    {"Command3", Event::kClick,     "Command3_Click",    quit},
  };
  // clang-format on
  return form;
}

}  // namespace mainfrm
