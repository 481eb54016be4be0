#pragma once
// Folder paths of the directory and file lists: upper case, "C:\" at the root of a drive
// and "C:\DIR\SUB" below it, so a path ends in "\" only at a root.

#include "dos/text.h"

namespace forms {

// The DOS current directory of the DOS current drive, in the lists' form.
dos::Text starting_list_path();

// Letters in capitals, blanks and tabs dropped, and everything from "[" to the next "]"
// (or to the end) dropped: "c: [work]" becomes "C:".
dos::Text clean_list_path(const dos::Text& given);

// The folder that a given path names for a list that shows own_path: cleaned, then taken
// relative to own_path. A drive alone means the current directory that DOS keeps for that
// drive, or own_path when it is own_path's drive; a path without a drive is on own_path's
// drive, and one not starting with "\" or "/" is below own_path. Raises 64 and 68 as
// canonicalisation does. Whether the folder exists is not checked.
dos::Text resolve_list_path(const dos::Text& given, const dos::Text& own_path);

// The path of a folder below a list path: "C:\" + "A" gives "C:\A", "C:\A" + "B" "C:\A\B".
dos::Text join_list_path(const dos::Text& folder, const dos::Text& name);

}  // namespace forms
