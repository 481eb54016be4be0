#pragma once
// Turns what curses reads from the keyboard into the run time's input events: keys by
// table, ESC followed by a letter or digit as Alt with it, code page 437 bytes for typed
// Unicode characters, and the terminal's mouse reports in the SGR encoding
// (ESC [ < button ; column ; row M or m), with double-clicks (a second press on the same
// cell soon after the first). Curses is left out of the mouse: it folds reports that
// arrive together into one, and a click or a drag would lose its press.

#include <curses.h>

#include <chrono>
#include <deque>
#include <vector>

#include "forms/backend.h"

namespace forms {

// One result of wget_wch: a character, or a curses key code (KEY_*) when function_key is set.
struct RawInput {
  bool function_key = false;
  wint_t code = 0;
};

class InputDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDoubleClickTime{400};

  // Decodes the items read in one go (a lone ESC is one whose successor is not in the same
  // batch: curses has already waited the escape delay for it). A mouse report cut off at the
  // end waits for the rest in the next batch. Events go to the back of out.
  void decode(const std::vector<RawInput>& items, Clock::time_point now,
              std::deque<InputEvent>& out);
  // Forgets a mouse report cut off at the end of the last batch.
  void discard_unfinished() { unfinished_.clear(); }

 private:
  // Decodes the mouse report that starts at items[start] with an introducer of that many
  // items. Returns the index after it, or items.size() when it is incomplete (then it is
  // kept for the next batch).
  std::size_t decode_mouse(const std::vector<RawInput>& items, std::size_t start,
                           std::size_t introducer, Clock::time_point now,
                           std::deque<InputEvent>& out);
  void mouse_report(int button, int column, int row, bool released, Clock::time_point now,
                    std::deque<InputEvent>& out);

  std::vector<RawInput> unfinished_;
  struct Press {
    int row = -1;
    int column = -1;
    int clicks = 0;
    Clock::time_point time{};
  };
  Press last_press_;
};

}  // namespace forms
