#pragma once
// Path canonicalisation and the mapping of full DOS paths onto host paths.

#include <filesystem>

#include "dos/host_walk.h"
#include "dos/machine.h"
#include "dos/text.h"

namespace dos {

// The full DOS path of a name ("C:\ARC\A.ZIP"; "C:\" for a root), by the machine's drives
// and current directories. Raises 64 "Bad file name" or 68 "Device unavailable".
//
// "\" and "/" both separate; trailing blanks are dropped; a to z become capitals; "." and
// ".." are resolved; a name part of more than 8 characters without "." gets a "." after its
// eighth character; an extension keeps 3 characters, and a base name followed by a "."
// keeps 8 (the rest is dropped, as DOS does). A name that names a directory by its form
// (a drive alone, an empty or blank name, a final separator, a final "." or "..") gives a
// full path that ends in "\". The wildcards "*" and "?" pass.
// Refused (64): a character below the blank, '"' or one of +,:;<=>[]| after the drive
// prefix; a blank at the start of a directory or file name; a second "." in one name part;
// ".." above the root; a full path longer than 129 characters. A drive that does not
// exist: 68.
Text canonicalize(const Text& name, const Machine& on = machine());

// The host path of a name: canonicalised, then each component looked up by its DOS name in
// its host folder, the folders walked one at a time by the link rule (host_walk.h). A last
// component that does not exist maps to the DOS name as it stands (so a created file gets
// its DOS name). Raises what canonicalize raises, 76 "Path not found" when a folder on the
// way does not exist, and TrustRefusal (75) for a link on the way the rule does not follow.
std::filesystem::path host_path(const Text& name, const Machine& on = machine());
// The same for a path that canonicalize already gave.
std::filesystem::path host_path_of_full(const Text& full_path, const Machine& on = machine());
// The same, with the folder of the last component held open and the last component's host
// name in it ("." for a root), for opens that must reach what the walk checked.
HostPlace host_place_of_full(const Text& full_path, const Machine& on = machine());

// The two halves of a full path: the directory with its final "\" ("C:\ARC\") and the
// last name ("A.ZIP"; empty when the path ends in "\").
struct FullPathParts {
  Text directory;
  Text name;
};
FullPathParts split_full_path(const Text& full_path);

// The directory part of a file specification, with its characters as typed: up to and
// including its last "\" or "/", else up to and including the ":" of a drive prefix
// ("D:*.ZIP" gives "D:"), else empty. Unless the name part is "." or "..", it names the
// folder that the file search looks in for that specification.
Text specification_directory(const Text& specification);

// The host folder of a full directory path such as split_full_path gives ("C:\ARC\").
// Raises 68 for a drive that does not exist and 76 when a folder on the way does not exist.
std::filesystem::path host_folder(const Text& full_directory, const Machine& on = machine());
// The same folder, held open (name ".").
HostPlace host_folder_place(const Text& full_directory, const Machine& on = machine());

}  // namespace dos
