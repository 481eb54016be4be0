#pragma once
// The rewrite on libzip, in the rewriting archiver only: the archive is written anew beside
// the old one (archive_file.h) with every other entry kept, and renamed over it.
//
// When the index could not tell what the archive holds, the files are decided here by what
// libzip reads, and the route chosen again from those decisions (plan.h).

#include <optional>

#include "tools/pkzip/failure.h"
#include "tools/pkzip/prepared_run.h"

namespace pkzip {

// Prints the decisions and takes the route; for any route but the rewrite as PKZIP.EXE would.
std::optional<Failure> finish_run(PreparedRun& run);

}  // namespace pkzip
