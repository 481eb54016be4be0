#pragma once
// The in-place update of one entry. When the archive ends in an ordinary single-disk central
// directory (ZIP64 or not) that follows its last entry directly, and the entry to change is
// that last entry or a new one, only the tail from that entry (or from the central directory)
// on is rewritten: the new entry, the central directory and the end records, with the comment
// kept. Everything in front of the cut point is never touched.
//
// Crash safety: the old tail is saved in an undo record before the archive changes, and
// removed once the changed archive is flushed. A failed write puts the old tail back. The
// record also names the new tail, so a record found beside a finished update is only removed.
//
// Not covered, left to the rewriting update: an entry to replace that is not the last one,
// data descriptors that cannot be told apart, split archives, a gap in front of the central
// directory, a folder where the undo record cannot be written, files of 64 MB or more.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/pkzip/archive_layout.h"
#include "tools/pkzip/failure.h"

namespace pkzip {

struct InPlaceRequest {
  int fd = -1;  // the archive, locked, open for reading and writing
  std::filesystem::path target;
  std::string archive_dos;  // for messages
  const ArchiveEnd* end = nullptr;
  std::string name;  // the held entry's stored name, or the new entry's
  bool replaces = false;
  int file_fd = -1;  // the file to put in, open for reading
  struct stat file_status {};
};

enum class InPlaceOutcome {
  kDone,
  kNotCovered,  // nothing was changed: use the rewriting update
  kFailed,      // nothing was changed in the end, or the undo record stays for the next run
};

struct InPlaceResult {
  InPlaceOutcome outcome = InPlaceOutcome::kNotCovered;
  std::optional<Failure> failure;
};

InPlaceResult update_in_place(const InPlaceRequest& request);

}  // namespace pkzip
