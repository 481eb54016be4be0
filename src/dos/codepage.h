#pragma once
// Code page 437, the DOS character set, as Unicode: every byte has one glyph, control
// characters included, so that no byte of a text ever reaches the terminal raw. The screen
// draws texts through it, and the names as users type them are compared with host names
// through it.

#include <string>

namespace dos {

char32_t cp437_to_unicode(unsigned char byte);
// Appends the UTF-8 encoding of a Unicode character.
void append_utf8(std::string& out, char32_t code_point);
// The UTF-8 encoding of the byte's glyph.
std::string cp437_to_utf8(unsigned char byte);
// The byte for a Unicode character typed or pasted by the user, 0 when code page 437 has none.
unsigned char unicode_to_cp437(char32_t code_point);

}  // namespace dos
