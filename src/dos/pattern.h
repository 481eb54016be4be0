#pragma once
// DOS wildcard matching of names. The name and the extension are compared as fields of 8
// and 3 characters padded with blanks; "*" fills the rest of its field with "?", and "?"
// matches any character or the padding. Letters match without regard to case. Characters
// past a field's width are ignored.

#include <string_view>

namespace dos {

bool matches_pattern(std::string_view pattern, std::string_view dos_name);

}  // namespace dos
