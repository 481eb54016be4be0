#pragma once
// How the program names an archive to the user: by its DOS name and, where it stands for a
// host name that differs from it other than in letter case, by that host name too:
// "HOLIDA~2.ZIP (Holiday photos 2024.zip)".

#include "dos/text.h"

namespace mainfrm {

// Whether the host name says more than the DOS name: it is known and not the DOS name in
// other letters.
bool host_name_differs(const dos::Text& name, const dos::Text& host);

// "NAME (host)" where the host name differs, "NAME" otherwise.
dos::Text archive_label(const dos::Text& name, const dos::Text& host);

// The label of an archive of a folder as a specification names it ("C:\ARC\", "D:", ""),
// its host name looked up.
dos::Text archive_label_in(const dos::Text& directory, const dos::Text& name);

}  // namespace mainfrm
