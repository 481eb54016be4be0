#pragma once
// The notice that stands in for the windows on a terminal too small for them, wrapped at
// the terminal's width between words, so that it stays whole down to 20 by 5.

#include <string>
#include <vector>

namespace forms {

// The notice's lines for a terminal of columns by rows that needs at least
// needed_columns by needed_rows; no line is wider than columns, and no more than rows
// lines come (a terminal smaller than 20 by 5 gets what fits).
std::vector<std::string> size_notice(int columns, int rows, int needed_columns, int needed_rows);

}  // namespace forms
