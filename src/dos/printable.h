#pragma once
// The one filter for host names and paths on their way to a terminal: every program of the
// project prints them through it. Control characters (C0, DEL, and C1 both as UTF-8 and as
// single bytes), ESC among them, are shown as "?", and so is every byte that is not part of
// a valid UTF-8 sequence, which an 8-bit terminal could take for a C1 control. Other text,
// UTF-8 letters included, passes unchanged.

#include <string>
#include <string_view>

namespace dos {

std::string printable(std::string_view host_text);

}  // namespace dos
