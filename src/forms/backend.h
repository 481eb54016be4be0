#pragma once
// The seam between the forms run time and a display: a backend shows a cell screen and
// yields input events. The terminal backend speaks ncursesw; the headless backend keeps the
// last screen and replays scripted input, for tests.

#include <chrono>
#include <string>

#include "forms/cell_screen.h"

namespace forms {

enum class Key {
  kChar,  // a printable code page 437 byte in KeyEvent::ch
  kAlt,   // Alt with the letter in KeyEvent::ch (as typed, any case)
  kTab,
  kBackTab,
  kEnter,
  kEsc,
  kBackspace,
  kDelete,
  kInsert,
  kHome,
  kEnd,
  kLeft,
  kRight,
  kUp,
  kDown,
  kPageUp,
  kPageDown,
  kFunction,  // F1 to F12, the number in KeyEvent::ch; no control uses them
};

struct KeyEvent {
  Key key = Key::kChar;
  unsigned char ch = 0;
};

enum class MouseAction { kPress, kRelease, kMove, kWheelUp, kWheelDown };

struct MouseEvent {
  MouseAction action = MouseAction::kPress;
  int row = 0;
  int column = 0;
  int clicks = 1;  // 2 for the press of a double-click (same cell, quick succession)
};

struct InputEvent {
  enum class Kind {
    kKey,
    kMouse,
    kResize,     // the display changed size: draw everything again
    kBreak,      // Ctrl+C as a key, or SIGINT: the break request
    kTerminate,  // SIGTERM or SIGHUP, or the input has ended: leave at once
    kPaste,      // the terminal pasted text: InputEvent::paste
  };
  Kind kind = Kind::kKey;
  KeyEvent key;
  MouseEvent mouse;
  int signal = 0;  // kTerminate, kBreak: the signal that asked for it, 0 for a key or end of input
  // kPaste: the characters in code page 437, control characters (line ends among them) as
  // they came; ESC and characters the code page lacks are already left out.
  std::string paste;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows the screen; only cells that changed since the last present need to reach the
  // display. The caret is shown where screen.caret says.
  virtual void present(const CellScreen& screen) = 0;
  // Waits, without polling, for the next input event.
  virtual InputEvent next_event() = 0;
  // Hands the display back as the plain text screen (the terminal in its normal state).
  virtual void leave_screen() = 0;
  // Takes the display over again; the next present draws every cell.
  virtual void enter_screen() = 0;
  // Setting a text mode on the plain screen: clears it and puts the cursor at the top left.
  virtual void clear_plain_screen() = 0;
  // Throws away input that has arrived and not yet been read.
  virtual void discard_input() = 0;
  // The console bell.
  virtual void bell() = 0;
  // Restores the display for good; safe to call more than once, and from the fatal path.
  virtual void shutdown() = 0;
  // How many rows of the cell screen the display shows, from the top: 24 on a terminal of
  // 24 rows, kScreenRows on a larger one.
  virtual int visible_rows() const { return kScreenRows; }
};

}  // namespace forms
