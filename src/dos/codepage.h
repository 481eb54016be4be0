#pragma once
// Code page 437, the DOS character set, as Unicode: every byte has one glyph, control
// characters included, so that no byte of a text ever reaches the terminal raw.

#include <optional>
#include <string>
#include <string_view>

namespace dos {

char32_t cp437_to_unicode(unsigned char byte);
// Appends the UTF-8 encoding of a Unicode character.
void append_utf8(std::string& out, char32_t code_point);
// The UTF-8 encoding of the byte's glyph.
std::string cp437_to_utf8(unsigned char byte);
// The byte for a Unicode character typed or pasted by the user, 0 when code page 437 has none.
unsigned char unicode_to_cp437(char32_t code_point);

// One character decoded from the front of UTF-8 bytes: its code point and how many bytes it
// took. Nothing when the bytes do not begin with a well-formed character (a stray
// continuation byte, a cut or overlong sequence, a surrogate, a code point past U+10FFFF).
struct Utf8Character {
  char32_t code_point = 0;
  std::size_t length = 0;
};
std::optional<Utf8Character> decode_utf8(std::string_view bytes);

// A letter of code page 437 in capitals: a to z, and the accented small letters that the
// code page also holds as capitals (é as É, ü as Ü, ...); every other byte as it is.
unsigned char capital_letter(unsigned char byte);

// Whether two texts of the code page are the same letter case aside, by capital_letter.
bool same_letters(std::string_view a, std::string_view b);

}  // namespace dos
