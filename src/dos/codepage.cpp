/*
 * Translates between code page 437 bytes, Unicode code points and UTF-8, and compares code page
 * texts without regard to case. Bytes become glyphs through two tables and then UTF-8 through the
 * encoder; in the other direction a decoded character is searched for in the upper table. The two
 * directions are not exact inverses: control bytes and 0x7F have glyphs, but those glyphs lead
 * back to no byte.
 */
#include "dos/codepage.h"

#include <array>
#include <string_view>
#include <utility>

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

// The position in the table is the byte minus 0x80, so a dropped or doubled glyph would shift all
// that follow it; the length check stops the build then.
static_assert(kHigh.size() == 128);

}  // namespace

// The lead byte carries the length and the top bits, each following byte six more: é, U+00E9,
// becomes 0xC3 0xA9.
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

// 0 can mean "none" because no character maps to NUL here; control characters give 0 too. é is
// found at index 2 of the upper table and so returns 0x82.
unsigned char unicode_to_cp437(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<unsigned char>(code_point);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == code_point) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

std::optional<Utf8Character> decode_utf8(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(bytes.front());
  if (lead < 0x80) return Utf8Character{lead, 1};
  // The length a lead byte announces, and the smallest code point of that length.
  std::size_t length = 0;
  char32_t smallest = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only code points past
  // U+10FFFF, so both fall through to the refusal, as do stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (bytes.size() < length) return std::nullopt;
  // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
  // 0x07 for four.
  char32_t code_point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  // The sequence 0xE0 0x80 0x80 passes the checks on single bytes but decodes to 0, below the
  // 0x800 that three bytes need, and is refused here.
  if (code_point < smallest || code_point > 0x10FFFF || surrogate) return std::nullopt;
  return Utf8Character{code_point, length};
}

unsigned char capital_letter(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<unsigned char>(byte - 'a' + 'A');
  // The small letters of the code page whose capitals it also holds.
  static constexpr std::array<std::pair<unsigned char, unsigned char>, 8> kPairs = {{
      {0x87, 0x80},  // ç Ç
      {0x81, 0x9A},  // ü Ü
      {0x82, 0x90},  // é É
      {0x84, 0x8E},  // ä Ä
      {0x86, 0x8F},  // å Å
      {0x91, 0x92},  // æ Æ
      {0x94, 0x99},  // ö Ö
      {0xA4, 0xA5},  // ñ Ñ
  }};
  for (const auto& [small, capital] : kPairs) {
    if (byte == small) return capital;
  }
  return byte;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (capital_letter(static_cast<unsigned char>(a[i])) !=
        capital_letter(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace dos
