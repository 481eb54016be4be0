#pragma once
// The in-place update of one entry, on the route the plan chose (plan.h): only the tail from
// the cut point on is rewritten, that is the new entry, the central directory and the end
// records, with the comment kept, as the one writer of both routes builds them (new_tail.h).
// Everything in front of the cut point is never touched.
//
// Crash safety takes two flushes: the old tail is saved in an undo record (undo_record.h),
// flushed before the archive's first byte changes; the new tail is written and flushed; then
// the archive is cut to its new length and the record removed. A failed write puts the old
// tail back. The record also names the new tail, so a record found beside a finished update
// only has the archive cut and is removed.
//
// Once begun it never gives the run to another route: a failure before the archive's first
// byte changes (the file or the old tail cannot be read, the undo record cannot be written)
// leaves the archive as it was and ends the run with the failure.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tools/pkzip/archive_index.h"
#include "tools/pkzip/failure.h"
#include "tools/pkzip/plan.h"

namespace pkzip {

struct InPlaceRequest {
  int fd = -1;  // the archive, locked, open for reading and writing
  std::filesystem::path target;
  std::string archive_dos;  // for messages
  const ArchiveIndex* index = nullptr;
  InPlaceCut cut;
  std::string name;      // the held entry's stored name, or the new entry's
  std::string file_dos;  // the file to put in, for messages
  int file_fd = -1;      // and open for reading
  struct stat file_status {};
};

Result<void, Failure> update_in_place(const InPlaceRequest& request);

}  // namespace pkzip
