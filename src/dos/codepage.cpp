#include "dos/codepage.h"

#include <array>
#include <string_view>

namespace dos {

namespace {

// Glyphs of 0x00 to 0x1F; NUL is drawn as a visible symbol so that stray NULs in a text show.
constexpr std::array<char32_t, 32> kLow = {U'\u2400', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•',
                                           U'◘',      U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
                                           U'►',      U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨',
                                           U'↑',      U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};

constexpr std::u32string_view kHigh =
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

static_assert(kHigh.size() == 128);

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t cp437_to_unicode(unsigned char byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return U'⌂';
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80u];
}

std::string cp437_to_utf8(unsigned char byte) {
  std::string out;
  append_utf8(out, cp437_to_unicode(byte));
  return out;
}

unsigned char unicode_to_cp437(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<unsigned char>(code_point);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == code_point) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

}  // namespace dos
