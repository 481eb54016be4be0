#include "forms/terminal/palette.h"

#include <array>

namespace forms {

namespace {

// The text-mode colour numbers (black, blue, green, cyan, red, magenta, brown, white)
// as curses colours; the bright half adds 8 on terminals with sixteen colours.
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

short curses_colour(int colour, bool sixteen) {
  const short base = kCursesColour[static_cast<std::size_t>(colour & 7)];
  return sixteen && (colour & 8) != 0 ? static_cast<short>(base + 8) : base;
}

// Sixteen colours: pair 1 + fg * 16 + bg, so pair 0 (the terminal's own colours) is unused.
short sixteen_pair(int fg, int bg) {
  return static_cast<short>(1 + fg * 16 + bg);
}
// Eight colours: pair 0 is white on black, made so by assume_default_colors.
short eight_pair(int fg, int bg) {
  return static_cast<short>(((fg & 7) ^ 7) * 8 + (bg & 7));
}

}  // namespace

void Palette::init() {
  depth_ = Depth::kMonochrome;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS > 256) {
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 16; ++bg) {
        init_pair(sixteen_pair(fg, bg), curses_colour(fg, true), curses_colour(bg, true));
      }
    }
    depth_ = Depth::kSixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int fg = 0; fg < 8; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        const short pair = eight_pair(fg, bg);
        if (pair != 0) init_pair(pair, curses_colour(fg, false), curses_colour(bg, false));
      }
    }
    depth_ = Depth::kEight;
  }
}

CursesColours Palette::colours(unsigned char fg, unsigned char bg) const {
  const int fg16 = fg & 15;
  const int bg16 = bg & 15;
  switch (depth_) {
    case Depth::kSixteen:
      return {sixteen_pair(fg16, bg16), A_NORMAL};
    case Depth::kEight:
      return {eight_pair(fg16, bg16), (fg16 & 8) != 0 ? A_BOLD : A_NORMAL};
    case Depth::kMonochrome:
      break;
  }
  attr_t attributes = A_NORMAL;
  if ((fg16 & 8) != 0) attributes |= A_BOLD;
  if (bg16 != 0) attributes |= A_REVERSE;
  return {0, attributes};
}

}  // namespace forms
