// The description of the location picker, BROWSE: the form's settings, its five controls
// in tab order and its event table. Positions and sizes are in cells; a control's top and
// left count from the top-left cell inside the frame.
#include "browse/browse.h"
#include "forms/control_settings.h"

namespace browse {

namespace {

using forms::ControlKind;
using forms::Event;
using forms::kTabStop;
using namespace forms::settings;
using namespace names;

constexpr ControlKind kDriveListKind = ControlKind::kDriveList;
constexpr ControlKind kDirectoryListKind = ControlKind::kDirectoryList;
constexpr ControlKind kFileListKind = ControlKind::kFileList;
constexpr ControlKind kButton = ControlKind::kCommandButton;

// The keys of the picker, on the status line while it is the top form.
constexpr std::string_view kPickerKeys =
    "Tab next list   Enter open folder   Alt+O OK   Esc Cancel";

std::string id(std::string_view name) {
  return std::string(name);
}

// Plain, read-only and archive files; no hidden or system ones.
forms::ControlSettings all_files() {
  return files_matching("*.*");
}

}  // namespace

forms::FormDescription description() {
  forms::FormDescription form;
  form.name = id(kForm);
  form.module = "BROWSE";
  form.caption = "Select Location";
  form.top = 6;
  form.left = 10;
  form.height = 19;
  form.width = 48;
  form.background = 1;
  form.foreground = 7;
  form.frame.sizable = true;
  form.frame.control_box = true;

  // clang-format off
  form.controls = {
    // name              kind                top left h   w   tab tab stop  caption     back fore           other settings
    {id(kDriveList),     kDriveListKind,      1,  1,  1, 21,  0, kTabStop, "",          7,  0,             plain()},
    {id(kDirectoryList), kDirectoryListKind,  3,  1, 11, 21,  1, kTabStop, "",          7,  0,             plain()},
    {id(kFileList),      kFileListKind,       1, 25, 13, 18,  2, kTabStop, "",          7,  0,             all_files()},
    {id(kOkButton),      kButton,            15,  3,  1, 12,  3, kTabStop, "&OK",       7,  kButtonColour, plain()},
    {id(kCancelButton),  kButton,            15, 28,  1, 12,  4, kTabStop, "&Cancel",   7,  kButtonColour, cancel_button()},
  };

  form.events = {
    // control           event            handler name       action
    {id(kForm),          Event::kLoad,    "Form_Load",       picker_loaded},
    {id(kDriveList),     Event::kChange,  "Drive1_Change",   drive_changed},
    {id(kDirectoryList), Event::kChange,  "Dir1_Change",     directory_changed},
    {id(kOkButton),      Event::kClick,   "Command1_Click",  ok_pressed},
    {id(kCancelButton),  Event::kClick,   "Command2_Click",  cancel_pressed},
  };
  // clang-format on
  form.status_line = [](forms::Runtime&) { return dos::Text(kPickerKeys); };
  return form;
}

}  // namespace browse
