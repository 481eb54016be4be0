// The glyphs drawn where the locale is not UTF-8: printable ASCII for every byte, the single
// frame pieces through the line-drawing set, the double ones and the rest as ASCII.
#include <gtest/gtest.h>

#include "forms/terminal/narrow_glyphs.h"

namespace {

using forms::narrow_glyph;

TEST(NarrowGlyphs, EveryByteIsPrintableAsciiAndAsciiStaysItself) {
  for (int byte = 0; byte < 256; ++byte) {
    const forms::NarrowGlyph glyph = narrow_glyph(static_cast<unsigned char>(byte));
    EXPECT_TRUE(glyph.ch >= 0x20 && glyph.ch < 0x7f) << byte;
    if (byte >= 0x20 && byte < 0x7f) {
      EXPECT_EQ(glyph.ch, static_cast<char>(byte)) << byte;
      EXPECT_FALSE(glyph.line_drawing) << byte;
    }
  }
}

TEST(NarrowGlyphs, SingleFramesDrawLinesAndTheOtherGlyphsTheirNearestAscii) {
  struct Case {
    unsigned char byte;
    char ch;
    bool line_drawing;
  };
  const Case cases[] = {
      {0xDA, 'l', true},  {0xC4, 'q', true},  {0xB3, 'x', true},  {0xD9, 'j', true},
      {0xC5, 'n', true},  {0xC9, '+', false}, {0xCD, '=', false}, {0xBA, '|', false},
      {0xD1, '+', false}, {0x82, 'e', false}, {0x99, 'O', false}, {0xAB, '?', false},
      {0x00, '?', false}, {0x10, '>', false}, {0x19, 'v', false}, {0xFE, '#', false},
      {0xFF, ' ', false},
  };
  for (const Case& c : cases) {
    const forms::NarrowGlyph glyph = narrow_glyph(c.byte);
    EXPECT_EQ(glyph.ch, c.ch) << int(c.byte);
    EXPECT_EQ(glyph.line_drawing, c.line_drawing) << int(c.byte);
  }
}

}  // namespace
