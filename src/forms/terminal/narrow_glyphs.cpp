#include "forms/terminal/narrow_glyphs.h"

#include <array>
#include <string_view>
#include <utility>

namespace forms {

namespace {

// The nearest ASCII character of each glyph of 0x00 to 0x1F (NUL's symbol, faces, suits,
// bullets, notes, arrows and triangles) and of 0x80 to 0xFF (accented letters, currencies,
// frame pieces, blocks, Greek letters and signs), in code page order; "@" marks a glyph
// without one, drawn as "?".
constexpr char kNone = '@';
constexpr std::string_view kLow = "@@@@@@@*@o@@@@@*><|!@@-|^v><@-^v";
constexpr std::string_view kHigh =
    "CueaaaaceeeiiiAA"
    "E@@ooouuyOUc@Y@f"
    "aiounNao@@@@@!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "as@@@@u@@@@@@@e@"
    "=@><@@/~@..@n2# ";
static_assert(kLow.size() == 32 && kHigh.size() == 128);

// The frame pieces of single lines, and their letters in the line-drawing set.
constexpr std::array<std::pair<unsigned char, char>, 11> kLineDrawing = {{
    {0xB3, 'x'},  // │
    {0xB4, 'u'},  // ┤
    {0xBF, 'k'},  // ┐
    {0xC0, 'm'},  // └
    {0xC1, 'v'},  // ┴
    {0xC2, 'w'},  // ┬
    {0xC3, 't'},  // ├
    {0xC4, 'q'},  // ─
    {0xC5, 'n'},  // ┼
    {0xD9, 'j'},  // ┘
    {0xDA, 'l'},  // ┌
}};

}  // namespace

NarrowGlyph narrow_glyph(unsigned char byte) {
  for (const auto& [piece, letter] : kLineDrawing) {
    if (piece == byte) return {letter, true};
  }
  if (byte >= 0x20 && byte < 0x7F) return {static_cast<char>(byte), false};
  char ch = kNone;  // 0x7F, the house, has none
  if (byte < 0x20) {
    ch = kLow[byte];
  } else if (byte >= 0x80) {
    ch = kHigh[byte - 0x80u];
  }
  return {ch == kNone ? '?' : ch, false};
}

}  // namespace forms
