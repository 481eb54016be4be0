#pragma once
// How the batch tells PKZIP.EXE which file it listed, without changing the command line:
// an environment entry QUILLET_LISTED_ARCHIVE=<device>:<inode> for the run, which
// COMMAND.COM hands on. PKZIP then updates that file or nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/files.h"

namespace dos {

inline constexpr std::string_view kListedArchiveVariable = "QUILLET_LISTED_ARCHIVE";

// "QUILLET_LISTED_ARCHIVE=2049:131077".
std::string listed_archive_entry(const FileIdentity& identity);

// The identity an entry's value names; nothing when it is not two decimal numbers.
std::optional<FileIdentity> parse_listed_archive(std::string_view value);

// The environment without any QUILLET_LISTED_ARCHIVE entry, then with the one for identity
// when it is given.
std::vector<std::string> with_listed_archive(const std::vector<std::string>& environment,
                                             const std::optional<FileIdentity>& identity);

}  // namespace dos
