#pragma once
// The archiver command line of one archive, and the directory it names the files in.

#include <string_view>

#include "dos/text.h"

namespace mainfrm {

inline constexpr std::string_view kDescriptionFile = "FILE_ID.DIZ";

// The specification up to and including its rightmost "\" (no other character separates);
// empty when it holds none.
dos::Text archive_directory(const dos::Text& specification);

// "PKZIP -U <directory><archive> <directory>FILE_ID.DIZ", letters as given.
dos::Text archiver_command_line(const dos::Text& directory, const dos::Text& archive);

}  // namespace mainfrm
