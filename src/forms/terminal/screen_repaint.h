#pragma once
// Leaving the terminal to another program and taking it back without ending curses: the
// alternate screen is left and entered again by its own sequences, the terminal's modes are
// set back by curses' shell and program modes, and the windows come back in one paint that
// this backend makes itself from the screen curses last sent, so that curses' own idea of the
// terminal stays true and its next update sends only what changed. (After an end of curses,
// its first update paints every cell again, a cost of every hand-over.)
//
// Taken only where that paint is sure to show what curses believes it shows: UTF-8 glyphs,
// an alternate screen that can be left and entered, and a last cell that can be written
// without scrolling. Elsewhere the backend ends curses as before.

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "forms/cell_screen.h"
#include "forms/terminal/palette.h"

namespace forms {

class ScreenRepaint {
 public:
  // Reads the terminal's sequences; call once curses has set up the screen.
  explicit ScreenRepaint(bool utf8);

  bool usable() const { return usable_; }

  // Puts the terminal's attributes back to normal, as curses then believes too, and leaves
  // the alternate screen. The bytes to write; curses' shell mode is for the caller to set.
  std::string leave();

  // Enters the alternate screen again, with normal attributes, as curses believes after
  // leave(). The bytes to write, after curses' program mode is set.
  std::string enter() const;

  // Paints rows [0, rows) of shown, the screen curses last sent, with the colours of palette,
  // onto the screen that enter() cleared, ending with normal attributes and the cursor where
  // curses left it. The bytes to write.
  std::string paint(const CellScreen& shown, int rows, const Palette& palette);

 private:
  bool usable_ = false;
  std::string enter_alternate_;
  std::string leave_alternate_;
  std::string reset_attributes_;  // whatever the other program left
  std::string scroll_region_;     // unexpanded, as they take parameters
  std::string address_;
  std::string erase_to_end_;  // when it erases in the background colour

  std::map<std::tuple<attr_t, short, attr_t, short>, std::string> transitions_;
  std::vector<std::string> row_starts_;

  void put_run(std::string& out, char32_t ch, int count, bool to_row_end) const;
  const std::string& transition(const CursesColours& from, const CursesColours& to);
  const std::string& row_start(int row);
};

}  // namespace forms
