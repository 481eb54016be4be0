#pragma once
// The naming rule of names.h at work: the DOS names of one folder's host names, and the
// pieces of the rule that the look-ups share.

#include <cstddef>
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

// Which spelling of a valid 8.3 name takes its capitals first: the capitals themselves,
// then the small letters, then any other spelling in byte order.
enum class Spelling { kCapitals, kSmall, kMixed };
Spelling spelling_of(std::string_view host_name);

// Gives count host names, distinct and in byte order, their DOS names: host_name_at(i) is
// the i-th host name and names[i] (count of them) receives its DOS name.
void name_in_order(std::size_t count,
                   const std::function<std::string_view(std::size_t)>& host_name_at,
                   std::span<FixedName> names);

}  // namespace dos
