#pragma once
// The 16-colour text-mode palette on whatever colours the terminal has: all sixteen as
// colour pairs when it can, else eight colours with bright foregrounds shown bold, else
// bold and reverse video only.

#include <curses.h>

namespace forms {

struct CursesColours {
  short pair = 0;
  attr_t attributes = A_NORMAL;
};

class Palette {
 public:
  // Defines the colour pairs; call after the screen is set up.
  void init();
  CursesColours colours(unsigned char fg, unsigned char bg) const;

 private:
  enum class Depth { kMonochrome, kEight, kSixteen };
  Depth depth_ = Depth::kMonochrome;
};

}  // namespace forms
