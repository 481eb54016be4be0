#pragma once
// The code page's glyphs where the locale's characters are not UTF-8 (LANG=C and the like),
// so that nothing but ASCII goes to the terminal: the frames of single lines go through the
// terminal's line-drawing set (its alternate character set, named by the VT100 letters of
// terminfo's acsc), every other glyph as its nearest ASCII character, or "?" where there is
// none. A frame piece with a double line has no form in the line-drawing set and is drawn
// in ASCII ("=", "|", "+"), which keeps the focused button's double frame apart from the
// single frames.

namespace forms {

struct NarrowGlyph {
  char ch = '?';              // the ASCII character, or the line-drawing set's letter
  bool line_drawing = false;  // ch names a piece of the line-drawing set
};

NarrowGlyph narrow_glyph(unsigned char byte);

}  // namespace forms
