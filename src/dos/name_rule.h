#pragma once
// The naming rule of names.h at work: the DOS names of one folder's host names, and the
// pieces of the rule that the look-ups share.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "dos/fixed_name.h"

namespace dos {

// Whether c may stand in an 8.3 name: an ASCII letter, a digit or ! # $ % & ' ( ) - @ ^ _ `
// { } ~.
bool is_name_char(char c);

// The name with its ASCII letters in capitals.
std::string capitals(std::string_view name);

// The name with its ASCII letters in small letters.
std::string small_letters(std::string_view name);

// Which spelling of a valid 8.3 name takes its capitals first: the capitals themselves,
// then the small letters, then any other spelling in byte order.
enum class Spelling { kCapitals, kSmall, kMixed };
Spelling spelling_of(std::string_view host_name);

// The character of BASE or EXT that a byte of a host name gives: its capital, "_" for a
// refused character or the first byte of a UTF-8 sequence, or 0 for a blank, a dot or a
// UTF-8 continuation byte, which give none.
char mapped_character(char c);

// The parts of BASE~N.EXT that rule 2 of names.h makes of a host name: BASE in full (cut
// only when numbered), EXT cut to 3 characters.
struct ShortNameParts {
  std::string base;
  std::string extension;
};
ShortNameParts short_name_parts(std::string_view host_name);
// The name BASE~N.EXT of those parts for a number.
std::string numbered_name(const ShortNameParts& parts, std::uint32_t number);
// How many characters of BASE stand in front of "~N" for a number of that many digits.
std::size_t kept_base_length(std::size_t digits);

// Gives count host names, distinct and in byte order, their DOS names: host_name_at(i) is
// the i-th host name and names[i] (count of them) receives its DOS name.
void name_in_order(std::size_t count,
                   const std::function<std::string_view(std::size_t)>& host_name_at,
                   std::span<FixedName> names);

}  // namespace dos
