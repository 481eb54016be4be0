#pragma once
// The archiver command line of one archive, and the directory it names the files in.

#include <string_view>

#include "dos/text.h"

namespace mainfrm {

inline constexpr std::string_view kDescriptionFile = "FILE_ID.DIZ";

// The archive directory as the command lines name it: as typed, but every part that names a
// folder by its host name spelt by that folder's DOS name, so that no blank of a host name
// reaches the command interpreter ("C:\HOME\ME\My Archives\" gives "C:\HOME\ME\MYARCH~1\");
// a relative or drive-relative directory stays so.
dos::Text command_directory(const dos::Text& typed_directory);

// The archive as the command line names it: the directory, then the name. With no
// directory, a name that begins with "-" is written ".\-A.ZIP", so that the archiver never
// takes it for a switch.
dos::Text archive_path(const dos::Text& directory, const dos::Text& archive);

// "PKZIP -U <archive path> <directory>FILE_ID.DIZ", letters as given.
dos::Text archiver_command_line(const dos::Text& directory, const dos::Text& archive);

}  // namespace mainfrm
