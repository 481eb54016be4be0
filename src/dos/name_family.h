#pragma once
// The host names of a folder that compete for the generated names of one shape, so that a
// generated name is resolved from one pass over the folder's entries, ranking only those.
//
// Rule 2 of names.h gives an entry the names BASE~N.EXT, N counting up, where BASE is cut to
// the length that leaves room for "~N". A name P~N.EXT can thus only go to an entry numbered
// with the extension EXT whose BASE, cut to that length, is P; no other numbered entry tries
// any name of N's digits or fewer that one of those tries (its names of that many digits are
// spelt otherwise, and with fewer digits it keeps a longer part of its BASE, which does not
// begin with P), and of the valid 8.3 names rule 1 gives first, only those holding "~" look
// like one. Those entries, ranked by the whole rule among themselves, therefore get the
// names that the whole folder gives them, for every name of N's digits or fewer.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// Names BASE~N.EXT whose number has `digits` digits and whose BASE part is `prefix`.
struct NameShape {
  std::string prefix;
  std::size_t digits = 0;
  std::string extension;
};

// The shape of a DOS name that rule 2 could have given: P~N.EXT, P no longer than the room
// left beside "~N", N from 1 on without leading zeros. Nothing for any other name.
std::optional<NameShape> generated_shape(std::string_view dos_name);

// The shape of the names of `digits` digits that rule 2 would give a host name.
NameShape numbered_shape(std::string_view host_name, std::size_t digits);

// Whether a host name competes for the names of a shape: rule 2 would give it names of that
// shape, or it is a valid 8.3 name holding "~".
bool competes(std::string_view host_name, const NameShape& shape);

// How many digits the number of a name BASE~N.EXT has.
std::size_t number_digits(std::string_view dos_name);

}  // namespace dos
