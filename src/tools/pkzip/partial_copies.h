#pragma once
// The copies the whole route writes beside the archive before it renames one over it. A copy
// has no name while it is written (O_TMPFILE) and is named ".<archive name>.pkzip-partial-XXXXXX"
// only just before the rename; where the file system refuses O_TMPFILE it bears that name from
// the start. The six characters are the first of a short fixed list that no file holds
// (kCopySuffixes): runs on one archive take turns (its lock), so the first is free unless a
// killed run left it or another user's file holds it, and every copy this archiver can leave
// is found by its name alone, without reading the folder. A copy is locked while it is
// written, so that one left by a killed run can be told from one still being written.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace pkzip {

inline constexpr std::array<std::string_view, 8> kCopySuffixes{
    "NAMING", "NAMED1", "NAMED2", "NAMED3", "NAMED4", "NAMED5", "NAMED6", "NAMED7"};

// The name of a copy for target without its six characters.
std::string partial_prefix(const std::filesystem::path& target);

// Whether a copy beside target can be written without a name: the file system gives
// O_TMPFILE files there and /proc names them.
bool unnamed_copies_possible(const std::filesystem::path& folder);

// Removes the copies a killed run left beside target: only files of exactly the form above,
// owned by the running user, with one link, and not locked by a running archiver. Every name of
// the fixed list is looked at; where copies are
// written with names from the start, the folder is read too, for copies of that form under
// other names (as earlier versions named them).
void remove_stale_partials(const std::filesystem::path& target);

}  // namespace pkzip
