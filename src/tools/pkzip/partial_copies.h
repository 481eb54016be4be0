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

// The six characters an unnamed copy takes first when it is named just before its rename:
// always the same, so that a copy left by a run killed in that moment is found by its name
// alone. Runs on one archive take turns (its lock), so the name is never in use by another.
std::string_view named_partial_suffix();

// Whether a copy beside target can be written without a name: the file system gives
// O_TMPFILE files there and /proc names them. Then no run leaves a named copy behind.
bool unnamed_copies_possible(const std::filesystem::path& folder);

// Removes the copies a killed run left beside target: only files of exactly the form above,
// owned by the running user, with one link, and not locked by a running archiver. Where
// copies are written without a name, only the one name they take can be left, and the
// folder is not read at all.
void remove_stale_partials(const std::filesystem::path& target);

}  // namespace pkzip
