/*
 * Works in two passes over the same bytes. utf8_beyond_ascii first decides whether they count as
 * UTF-8 with something to convert; if not, they are returned as they are, less any byte order
 * mark. Otherwise in_code_page converts one character at a time, and the first one without a code
 * page byte ends the work with the message from unmapped.
 */
#include "mainfrm/utf8_description.h"

#include <optional>

#include "dos/codepage.h"

namespace mainfrm {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kLongestCharacter = 4;

// Whether every character of bytes is well-formed and one lies beyond ASCII; a part of a
// file may end inside a character.
bool utf8_beyond_ascii(std::string_view bytes, bool whole) {
  bool beyond_ascii = false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::optional<dos::Utf8Character> character = dos::decode_utf8(bytes.substr(at));
    // Up to three bytes left over may be a cut-off character, but only in a part, and only if an
    // earlier character already lay beyond ASCII.
    if (!character) return !whole && bytes.size() - at < kLongestCharacter && beyond_ascii;
    beyond_ascii = beyond_ascii || character->length > 1;
    at += character->length;
  }
  return beyond_ascii;
}

UnmappedCharacter unmapped(std::size_t line, char32_t code_point) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  // At least four digits, as Unicode writes them.
  std::string code;
  // Digits go in from the lowest up, and the size test pads with zeros: 0xE9 becomes "00E9".
  for (char32_t rest = code_point; rest != 0 || code.size() < 4; rest >>= 4) {
    code.insert(code.begin(), kDigits[rest & 0xF]);
  }
  return UnmappedCharacter{dos::Text("Line " + std::to_string(line) +
                                     " of the description file holds the character U+" + code +
                                     ",\r\nwhich the DOS code page does not have.\r\n"
                                     "Replace it and load the file again.")};
}

}  // namespace

std::variant<std::string, UnmappedCharacter> in_code_page(std::string bytes, bool whole) {
  if (std::string_view(bytes).starts_with(kByteOrderMark)) bytes.erase(0, kByteOrderMark.size());
  if (!utf8_beyond_ascii(bytes, whole)) return bytes;
  std::string converted;
  converted.reserve(bytes.size());
  std::size_t line = 1;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::optional<dos::Utf8Character> character =
        dos::decode_utf8(std::string_view(bytes).substr(at));
    if (!character) break;  // a character cut off where the part ends
    at += character->length;
    if (character->length == 1) {
      converted.push_back(static_cast<char>(character->code_point));
      if (character->code_point == '\n') ++line;
      continue;
    }
    const unsigned char byte = dos::unicode_to_cp437(character->code_point);
    // Zero can stand for "no such byte" because a real NUL is one byte long and was copied above.
    if (byte == 0) return unmapped(line, character->code_point);
    converted.push_back(static_cast<char>(byte));
  }
  return converted;
}

}  // namespace mainfrm
