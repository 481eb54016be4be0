#pragma once
// A run of the archiver: the archive's and the files' names resolved and the files opened,
// the archive locked, an interrupted update undone (the one thing printed so far), the
// archive's index read once and the plan made; then, for the whole route, every entry checked,
// the decisions printed, and the plan's route taken.

#include <filesystem>
#include <optional>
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
Result<PreparedRun, Failure> prepare_run(int argc, char** argv);

// The archive's line and one line for each decision.
void print_decisions(const PreparedRun& run);

// Checks what the route needs, prints the decisions and takes the plan's route.
Result<void, Failure> take_route(const PreparedRun& run);

// The whole run, from the program's command line: its exit status.
int run_archiver(int argc, char** argv);

}  // namespace pkzip
