#pragma once
// The description lines of the box: each ended by CR LF; a final line without one is a
// line too.

#include <cstddef>

#include "dos/text.h"

namespace mainfrm {

// The number of lines in the box.
std::size_t count_lines(const dos::Text& box);

struct TakenLine {
  dos::Text line;  // without its CR LF
  dos::Text rest;  // what follows its CR LF
};

// The first line off the front of the box; a box without CR LF is one line.
TakenLine take_line(const dos::Text& box);

}  // namespace mainfrm
