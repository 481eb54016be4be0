#pragma once
// Whether the program can drive the terminal it was started on, decided before anything is
// drawn, and the terminal's own key spellings from its terminfo entry.

#include <vector>

#include "forms/terminal/input_decoder.h"

namespace forms {

// Throws std::runtime_error with the reason in a few words when standard input or output
// is not a terminal, TERM is unset or has no terminfo entry, or the entry cannot place the
// cursor (such as dumb). A terminal without colours is fine.
std::vector<KeySpelling> check_terminal();

}  // namespace forms
