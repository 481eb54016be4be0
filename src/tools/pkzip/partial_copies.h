#pragma once
// The copies a rewrite writes beside the archive before it renames one over it. A copy has no
// name while it is written (O_TMPFILE) and is named ".<archive name>.pkzip-partial-XXXXXX"
// only just before the rename; where the file system refuses O_TMPFILE it bears that name
// from the start (mkstemp's six characters). A copy is locked while it is written, so that
// one left by a killed run can be told from one still being written.

#include <filesystem>
#include <string>
#include <string_view>

namespace pkzip {

// The name of a copy for target without its six random characters.
std::string partial_prefix(const std::filesystem::path& target);

// Six random characters of the copy names' alphabet.
std::string partial_suffix();

// Removes the copies a killed run left beside target: only files of exactly the form above,
// owned by the running user, with one link, and not locked by a running archiver.
void remove_stale_partials(const std::filesystem::path& target);

}  // namespace pkzip
