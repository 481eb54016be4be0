#pragma once
// How the program names an archive to the user: by its DOS name and, where it stands for a
// host name that differs from it other than in letter case, by that host name too:
// "HOLIDA~2.ZIP (Holiday photos 2024.zip)".

#include <cstddef>
#include <string>
#include <string_view>

#include "dos/text.h"

namespace mainfrm {

// Whether the host name says more than the DOS name: it is known and not the DOS name in
// other letters.
bool host_name_differs(const dos::Text& name, const dos::Text& host);

// "NAME (host)" where the host name differs, "NAME" otherwise.
dos::Text archive_label(const dos::Text& name, const dos::Text& host);

// The same in at most width characters where it can be: a long host name is cut in the
// middle ("Holiday ph...2024.zip"), or left out when too little of it would stay.
dos::Text archive_label(const dos::Text& name, const dos::Text& host, std::size_t width);

// A text cut to width characters by taking out its middle, marked by "...".
std::string cut_middle(std::string_view text, std::size_t width);

// The label of an archive of a folder as a specification names it ("C:\ARC\", "D:", ""),
// its host name looked up.
dos::Text archive_label_in(const dos::Text& directory, const dos::Text& name);

}  // namespace mainfrm
