/*
 * Compares typed names with host names by turning both into strings of capital Unicode characters,
 * one element per character. Typed bytes go through code page 437 and host bytes through UTF-8,
 * after which equality is a plain comparison and patterns go to a wildcard matcher. A pattern is
 * converted once, when it is constructed, and each host name on every match.
 */
#include "dos/typed_names.h"

#include <cstddef>
#include <optional>
#include <string>

#include "dos/codepage.h"
#include "dos/names.h"

namespace dos {

namespace {

// A byte of a host name that is no part of a UTF-8 sequence, beyond every Unicode character.
constexpr char32_t kStrayByte = 0x110000;

// The capital of a small letter of Latin (ASCII, Latin-1, Latin Extended-A) or Greek; every
// other character as it is.
char32_t capital_of(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  // 0xF7 is the division sign, which sits among the small letters but has no capital.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;  // no capital of its own
    // In these two runs the capital is the odd number of each pair, so 0x13A gives 0x139; in the
    // rest of the block it is the even one, so 0x101 gives 0x100.
    const bool odd_capitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_capitals) return c % 2 == 0 ? c - 1 : c;
    return c & ~char32_t{1};
  }
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
  return c;
}

std::u32string typed_characters(std::string_view typed) {
  std::u32string out;
  out.reserve(typed.size());
  for (const char c : typed) {
    const auto byte = static_cast<unsigned char>(c);
    out += capital_of(byte < 0x80 ? char32_t{byte} : cp437_to_unicode(byte));
  }
  return out;
}

std::u32string host_characters(std::string_view host_name) {
  std::u32string out;
  out.reserve(host_name.size());
  while (!host_name.empty()) {
    const std::optional<Utf8Character> character = decode_utf8(host_name);
    out += character ? capital_of(character->code_point) : kStrayByte;
    // A stray byte is dropped alone, so decoding can pick up again at the very next byte.
    host_name.remove_prefix(character ? character->length : 1);
  }
  return out;
}

bool glob(const std::u32string& pattern, const std::u32string& name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::u32string::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      resume = n;
    } else if (star != std::u32string::npos) {
      // On a mismatch the latest star takes one more character and matching restarts behind it.
      // With "*AB" against "AAB", B fails on the second A, so resume becomes 1 and "AB" then fits.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool typed_name_equals(std::string_view typed, std::string_view host_name) {
  return typed_characters(typed) == host_characters(host_name);
}

TypedPattern::TypedPattern(std::string_view pattern)
    : every_name_(pattern == "*.*"), characters_(typed_characters(pattern)) {}

bool TypedPattern::matches(std::string_view host_name) const {
  // The flag lets "*.*" match a name without a dot, which the matcher would refuse.
  return every_name_ || glob(characters_, host_characters(host_name));
}

bool names_by_host_name(std::string_view typed) {
  if (typed.empty() || typed.front() == ' ' || typed == "." || typed == "..") return false;
  if (typed.find_first_of("*?") != std::string_view::npos) return false;
  return !is_dos_name(typed);
}

}  // namespace dos
