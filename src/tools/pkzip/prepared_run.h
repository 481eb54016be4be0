#pragma once
// A run of the archiver up to its plan, the same in PKZIP.EXE and in the rewriting archiver:
// the archive's and the files' names resolved and the files opened, the archive locked, an
// interrupted update undone (the one thing printed so far), the archive's index read once
// and the plan made. Then the routes that need no libzip are taken here.

#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "tools/pkzip/archive_index.h"
#include "tools/pkzip/archive_lock.h"
#include "tools/pkzip/arguments.h"
#include "tools/pkzip/failure.h"
#include "tools/pkzip/input_file.h"
#include "tools/pkzip/plan.h"

namespace pkzip {

struct PreparedRun {
  Mode mode = Mode::kAdd;
  std::filesystem::path target;  // the archive's host path, links resolved
  std::vector<InputFile> inputs;
  ArchiveLock lock;
  ArchiveFacts archive;
  std::optional<ArchiveIndex> index;  // nothing when there is no archive yet
  Plan plan;
};

// Everything up to the plan, from the program's command line; the lines of a recovery are
// printed.
std::variant<PreparedRun, Failure> prepare_run(int argc, char** argv);

// For the rewrite, which copies every entry by its central record, every entry checked
// against its local header: the refusal of a damaged archive, or nothing when they agree.
// (The update in place is taken only where the index found the entry stored last sound.)
std::optional<Failure> rewrite_damage(const PreparedRun& run);

// The archive's line and one line for each decision.
void print_decisions(const PreparedRun& run);

// Takes the plan's route when it is not the rewrite: nothing to do, in place, or refused. The
// rewrite is for the rewriting archiver (rewrite/rewrite.h); here it fails.
std::optional<Failure> act_without_rewrite(const PreparedRun& run);

}  // namespace pkzip
