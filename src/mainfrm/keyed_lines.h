#pragma once
// Description files keyed by archive name. A file is keyed when its first line that is not
// blank begins with the name of a listed archive followed by a blank or a tab; every other
// file is positional, its lines taken in order. In a keyed file each line that is not blank
// begins with a key: an archive's DOS name as the list shows it, or its host name, in any
// letter case. A key that holds blanks may stand in double (or single) quotes; without
// quotes the longest name that the line begins with wins, so "report-final (2).zip" is
// never taken for "report-final". The key and the blanks and tabs after it are not part of
// the description; a line that is a key alone gives an empty one.
//
// The lines are in the code page, as the list's names are: the loading converts a file in
// UTF-8 before the keys are matched.
//
// A keyed file is taken whole or not at all: a line that names no listed archive, or could
// name two, an archive named twice and a listed archive without a line each refuse it.

#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

#include "dos/text.h"

namespace mainfrm {

// An archive of the list: its DOS name and its host name as the DOS layer shows it (empty
// when it is not known).
struct ListedArchive {
  dos::Text name;
  dos::Text host;
};

// One line of the description file, without its line end, and its 1-based number.
struct FileLine {
  std::size_t number = 0;
  std::string_view bytes;
};

// Why a keyed file was refused: the lines of a message box, which say what to change.
struct KeyedRefusal {
  dos::Text message;
};

// What a keyed file gives: one description per listed archive, in the list's order.
using KeyedLines = std::variant<std::vector<dos::Text>, KeyedRefusal>;

// Whether the file is keyed for these archives.
bool is_keyed(const std::vector<FileLine>& lines, const std::vector<ListedArchive>& archives);

// The descriptions of a keyed file, or why it is refused.
KeyedLines keyed_lines(const std::vector<FileLine>& lines,
                       const std::vector<ListedArchive>& archives);

}  // namespace mainfrm
