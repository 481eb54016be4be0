#pragma once
// Turns what curses reads from the keyboard and the mouse into the run time's input events:
// keys by table, ESC followed by a letter or digit as Alt with it, code page 437 bytes for
// typed Unicode characters, and double-clicks (a second press on the same cell soon after
// the first).

#include <curses.h>

#include <chrono>
#include <deque>
#include <vector>

#include "forms/backend.h"

namespace forms {

// One result of wget_wch: a character, or a curses key code (KEY_*) when function_key is
// set; mouse carries the report that getmouse gave for KEY_MOUSE.
struct RawInput {
  bool function_key = false;
  wint_t code = 0;
  MEVENT mouse{};
};

class InputDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDoubleClickTime{400};

  // Decodes the items read in one go (a lone ESC is one whose successor is not in the same
  // batch: curses has already waited the escape delay for it). Events go to the back of out.
  void decode(const std::vector<RawInput>& items, Clock::time_point now,
              std::deque<InputEvent>& out);

 private:
  void decode_mouse(const MEVENT& mouse, Clock::time_point now, std::deque<InputEvent>& out);

  struct Press {
    int row = -1;
    int column = -1;
    int clicks = 0;
    Clock::time_point time{};
  };
  Press last_press_;
};

}  // namespace forms
