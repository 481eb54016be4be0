#pragma once
// The whole route: the archive written anew beside the old one (archive_copy.h) and renamed
// over it. Every kept entry is copied as its bytes stand, local header, data and data
// descriptor, by the extents the entry check verified; then come the new entries and the
// central directory, whose kept records are the old records' bytes with only their offsets
// changed (new_tail.h). Entries that carry a changed file's name in any case are dropped; a
// replaced entry's record is followed in its place by the new copy's.
//
// A new archive takes this route too, with nothing to keep.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/pkzip/archive_index.h"
#include "tools/pkzip/entry_check.h"
#include "tools/pkzip/failure.h"
#include "tools/pkzip/input_file.h"
#include "tools/pkzip/plan.h"

namespace pkzip {

// Every entry checked, before anything of the run is printed: their extents, in central
// directory order, or the refusal of an archive whose entries disagree with their records.
Result<std::vector<EntryExtent>, Failure> checked_extents(int fd, const ArchiveIndex& index,
                                                          const std::string& archive_dos);

struct WholeRequest {
  int fd = -1;  // the archive, locked; -1 for a new archive
  std::filesystem::path target;
  const ArchiveFacts* archive = nullptr;
  const ArchiveIndex* index = nullptr;                // nothing for a new archive
  const std::vector<EntryExtent>* extents = nullptr;  // with the index
  const std::vector<Decision>* decisions = nullptr;
  const std::vector<InputFile>* inputs = nullptr;
};

Result<void, Failure> rewrite_whole(const WholeRequest& request);

}  // namespace pkzip
