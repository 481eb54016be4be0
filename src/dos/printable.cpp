/*
 * Copies host text to a printable form in one pass. Printable ASCII is copied byte by byte, a
 * valid multi-byte UTF-8 sequence is copied whole, and whatever else turns up is replaced by "?".
 */
#include "dos/printable.h"

namespace dos {

namespace {

// The length of the valid UTF-8 sequence of at least two bytes that starts at text[at], or 0.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed bounds apply to the second byte only. After E0 or F0 they shut out overlong
    // forms, and after F4 code points above U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, and this test keeps the loop below from
  // reading past it.
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(at + k);
    const unsigned char min = k == 1 ? low : 0x80;
    const unsigned char max = k == 1 ? high : 0xBF;
    if (next < min || next > max) return 0;
  }
  // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
  if (lead == 0xC2 && byte(at + 1) <= 0x9F) return 0;
  return length;
}

}  // namespace

std::string printable(std::string_view host_text) {
  std::string shown;
  shown.reserve(host_text.size());
  std::size_t at = 0;
  while (at < host_text.size()) {
    const auto c = static_cast<unsigned char>(host_text[at]);
    if (c >= 0x20 && c < 0x7F) {
      shown += host_text[at++];
      continue;
    }
    const std::size_t length = c >= 0x80 ? sequence_length(host_text, at) : 0;
    if (length == 0) {
      shown += '?';
      at += c == 0xC2 && at + 1 < host_text.size() &&
                    static_cast<unsigned char>(host_text[at + 1]) >= 0x80 &&
                    static_cast<unsigned char>(host_text[at + 1]) <= 0x9F
                ? 2
                : 1;
      continue;
    }
    shown.append(host_text.substr(at, length));
    at += length;
  }
  return shown;
}

}  // namespace dos
