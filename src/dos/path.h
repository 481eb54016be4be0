#pragma once
// Path canonicalisation and the mapping of full DOS paths onto host paths.

#include <filesystem>

#include "dos/machine.h"
#include "dos/text.h"

namespace dos {

// The full DOS path of a name ("C:\ARC\A.ZIP"; "C:\" for a root), by the machine's drives
// and current directories. Raises 64 "Bad file name" or 68 "Device unavailable".
Text canonicalize(const Text& name, const Machine& on = machine());

// The host path of a name: canonicalised, then each component looked up by its DOS name in
// its host folder. A last component that does not exist maps to the DOS name as it stands
// (so a created file gets its DOS name). Raises what canonicalize raises, and 76 "Path not
// found" when a folder on the way does not exist.
std::filesystem::path host_path(const Text& name, const Machine& on = machine());

}  // namespace dos
