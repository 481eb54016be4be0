#pragma once
// Forms are declared, not built by code: a form description holds the form's own settings,
// one record per control and the event table that binds (control, event) pairs to handlers.
// The run time creates the window and its controls from it when the form is loaded.

#include <functional>
#include <string>
#include <vector>

#include "dos/text.h"

namespace forms {

class Runtime;
struct KeyEvent;

enum class ControlKind {
  kLabel,
  kTextBox,  // single-line, or multi-line with ControlSettings::multi_line
  kListBox,
  kCommandButton,
  kDriveList,      // one line per drive; the list drops down
  kDirectoryList,  // a folder with its ancestors and subfolders
  kFileList,       // the files of a folder that match a pattern
};

enum class Alignment { kLeft, kRight, kCentre };

enum class Event {
  kLoad,       // the form is loaded (bound to the form's own name)
  kGotFocus,   // the control gains the keyboard focus
  kLostFocus,  // the control loses the keyboard focus
  kClick,      // a button is pressed
  kChange,     // a list's value changes
};

// The colour of a control that carries none of its own: the form's colour, or for a button
// the run time's button colour.
inline constexpr int kDefaultColour = -1;

// The settings of a control beyond the common columns.
struct ControlSettings {
  Alignment alignment = Alignment::kLeft;
  bool sorted = false;
  bool multi_line = false;
  int border_style = 0;
  bool scroll_bars = false;
  bool default_button = false;  // pressed by Enter anywhere on the form
  bool cancel_button = false;   // pressed by Esc
  std::string pattern = "*.*";  // the names a file list shows
};

// One control: positions and sizes in cells, relative to the top-left cell inside the
// form's frame; colours of the 16-colour palette.
struct ControlDescription {
  std::string name;
  ControlKind kind = ControlKind::kLabel;
  int top = 0;
  int left = 0;
  int height = 1;
  int width = 1;
  int tab_index = 0;
  bool tab_stop = false;
  dos::Text caption;  // the caption of a label or button ("&" marks the access key), or
                      // the initial text of a text box
  int background = kDefaultColour;
  int foreground = kDefaultColour;
  ControlSettings settings;
};

inline constexpr bool kTabStop = true;
inline constexpr bool kNoTabStop = false;

using Handler = std::function<void(Runtime&)>;

// One row of the event table. control is a control's name, or the form's own name for
// the form's events. handler_name names the handler in a fatal-error report.
struct EventBinding {
  std::string control;
  Event event = Event::kClick;
  std::string handler_name;
  Handler action;
};

struct FrameSettings {
  bool sizable = false;
  bool control_box = true;
};

struct FormDescription {
  std::string name;
  std::string module;  // the form module's name in a fatal-error report
  dos::Text caption;
  int top = 0;
  int left = 0;
  int height = 3;  // with the frame
  int width = 3;
  int background = 7;
  int foreground = 0;
  FrameSettings frame;
  // False for the run time's own message box: its focus comes and goes unreported.
  bool reports_focus = true;
  std::vector<ControlDescription> controls;
  std::vector<EventBinding> events;
  // The status line, the screen's last row below the windows, while this form is the top
  // one that has such a function: asked afresh after each input. It is no control, takes
  // no focus and has no place in the tab order.
  std::function<dos::Text(Runtime&)> status_line;
  // A key that neither the run time nor the focused control used, for the form's own keys;
  // returns whether it used the key. It must not raise.
  std::function<bool(Runtime&, const KeyEvent&)> unused_key;

  // The binding of (control, event), nullptr when the event has no handler.
  const EventBinding* binding(std::string_view control, Event event) const;
};

// Names of forms and controls match without regard to letter case.
bool same_name(std::string_view a, std::string_view b);

}  // namespace forms
