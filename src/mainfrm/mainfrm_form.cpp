// The description of the main window, Mainfrm: the form's settings, its eleven controls
// in tab order and its event table. Positions and sizes are in cells; a
// control's top and left count from the top-left cell inside the frame.
#include "browse/browse_action.h"
#include "forms/control_settings.h"
#include "mainfrm/mainfrm.h"
#include "mainfrm/names.h"
#include "mainfrm/status_line.h"

namespace mainfrm {

namespace {

using forms::ControlKind;
using forms::Event;
using forms::kNoTabStop;
using forms::kTabStop;
using namespace forms::settings;
using namespace names;

constexpr ControlKind kTextBox = ControlKind::kTextBox;
constexpr ControlKind kListBox = ControlKind::kListBox;
constexpr ControlKind kButton = ControlKind::kCommandButton;
constexpr ControlKind kLabel = ControlKind::kLabel;

std::string id(std::string_view name) {
  return std::string(name);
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
    // name                      kind      top left h   w   tab tab stop    caption          back fore           other settings
    {id(kSpecificationField),    kTextBox,  1, 15,  1, 54,  0, kTabStop,   "",              7,  0,             field()},
    {id(kDescriptionFileField),  kTextBox,  3, 15,  1, 54,  1, kTabStop,   "",              7,  0,             field()},
    {id(kGoButton),              kButton,  16,  4,  3, 12,  2, kTabStop,   "&Go!",          3,  kButtonColour, plain()},
    {id(kBrowseButton),          kButton,  16, 30,  3, 12,  3, kTabStop,   "&Browse",       3,  kButtonColour, plain()},
    {id(kQuitButton),            kButton,  16, 55,  3, 12,  4, kTabStop,   "&Quit",         3,  kButtonColour, plain()},
    {id(kArchiveList),           kListBox,  6,  2,  9, 17,  5, kNoTabStop, "",              7,  0,             sorted()},
    {id(kArchiveListLabel),      kLabel,    5,  2,  1, 17,  6, kNoTabStop, "Input Files",   3, 15,             centred()},
    {id(kDescriptionBox),        kTextBox,  6, 24,  9, 45,  7, kNoTabStop, "",              7,  0,             text_area()},
    {id(kDescriptionBoxLabel),   kLabel,    5, 24,  1, 45,  8, kNoTabStop, "Input File ID", 3, 15,             centred()},
    {id(kSpecificationLabel),    kLabel,    1,  2,  1, 12,  9, kNoTabStop, "File Spec:",    3, 15,             right_aligned()},
    {id(kDescriptionFileLabel),  kLabel,    3,  2,  1, 12, 10, kNoTabStop, "File ID:",      3, 15,             right_aligned()},
  };

  form.events = {
    // control                   event              handler name         action
    {id(kSpecificationField),    Event::kGotFocus,  "Text2_GotFocus",    text2_got_focus},
    {id(kDescriptionFileField),  Event::kGotFocus,  "Text3_GotFocus",    text3_got_focus},
    {id(kSpecificationField),    Event::kLostFocus, "Text2_LostFocus",   fill_archive_list},
    {id(kGoButton),              Event::kGotFocus,  "Command1_GotFocus", load_descriptions},
    {id(kGoButton),              Event::kClick,     "Command1_Click",    run_batch},
    {id(kBrowseButton),          Event::kClick,     "Command2_Click",    browse::browse_pressed},
    {id(kQuitButton),            Event::kClick,     "Command3_Click",    quit},
  };
  // clang-format on
  form.status_line = main_status_line;
  form.unused_key = step_pairs;
  return form;
}

}  // namespace mainfrm
