#pragma once
// Names as users type them, against host names, as the DOS boxes of later systems read long
// names: a typed name (in the DOS character set) equals a host name (UTF-8) when the two
// spell the same characters, letter case aside, accented letters included; in a typed
// pattern "*" stands for any run of characters and "?" for any one, and "*.*" for every
// name. A byte of a host name that is no part of a UTF-8 sequence is a character that no
// typed character equals.

#include <string>
#include <string_view>

namespace dos {

bool typed_name_equals(std::string_view typed, std::string_view host_name);

// A typed pattern, read once for matching many host names.
class TypedPattern {
 public:
  explicit TypedPattern(std::string_view pattern);
  bool matches(std::string_view host_name) const;

 private:
  bool every_name_ = false;
  std::u32string characters_;
};

// Whether a typed name part is looked up by host names: it is no valid 8.3 name as it stands
// (letter case aside), holds no wildcard and does not begin with a blank.
bool names_by_host_name(std::string_view typed);

}  // namespace dos
