#pragma once
// A description file written in UTF-8, as Linux editors write it, is taken in the DOS code
// page, the one that text typed into the box has: each character beyond ASCII becomes its
// byte of the code page. A file that is not valid UTF-8, or holds ASCII only, is taken byte
// for byte. A leading byte order mark is dropped.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "dos/text.h"

namespace mainfrm {

// A character that the code page lacks, which refuses the file: the message names it.
struct UnmappedCharacter {
  dos::Text message;
};

// The file's bytes in the code page, or why it is refused. whole says whether bytes is the
// whole file: a character cut off at the end of a part is then not a fault of the file.
std::variant<std::string, UnmappedCharacter> in_code_page(std::string bytes, bool whole);

}  // namespace mainfrm
