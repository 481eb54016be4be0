#pragma once
// Collating order of sorted lists. There is no DOS country table on the host, so the
// default sequence applies: a to z sort as A to Z, and the accented letters of code page 437
// as their unaccented capitals. Texts compare by their first differing mapped byte; a text
// that is the beginning of the other sorts first.

#include <string_view>

#include "dos/text.h"

namespace dos {

unsigned char collate_weight(unsigned char byte);

// Negative when a sorts before b, 0 when they collate equal, positive otherwise.
int collate_compare(std::string_view a, std::string_view b);

inline bool collates_before(const Text& a, const Text& b) {
  return collate_compare(a.view(), b.view()) < 0;
}

}  // namespace dos
