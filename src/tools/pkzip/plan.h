#pragma once
// The plan of a run, decided before anything of it is printed or written: what becomes of
// each named file, and the route the update takes. Nothing here writes; the decisions read
// the files to be put in only to compare them with a held copy of the same time.
//
// Routes:
//  - nothing to do: every file is current (or is the archive itself);
//  - in place: exactly one file changes, and the archive ends in an ordinary single-disk
//    central directory (ZIP64 or not) right behind its entries, with the file's held copy, if
//    any, stored last and held under that name once; only the tail from that entry (or from
//    the central directory) on is rewritten, after an undo record of it (in_place.h). Not
//    taken for a file of kMaxInPlaceFileSize or more, as much behind the cut point (the undo
//    record holds it), an archive open only for reading, or fewer than kMinProofBytes in
//    front of the cut point;
//  - rewrite (the whole route): any other change, and always where several entries carry a
//    file's name (in any case): the archive then keeps one entry of the name, the new copy; the
//    archive is written anew beside the old one, every kept entry copied as its bytes stand
//    (whole_route.h).
//
// The run is refused, with no route taken, where the archive's layout would not survive a
// rewrite (a part of a split archive, data in front of its first entry or behind its end
// record, no end record, an empty file, unreadable, a central directory larger than
// kMaxDirectorySize), it is damaged (an end record whose offsets cannot fit, a central directory
// that is not its records; the entries' own check is the whole route's, in whole_route.h), it
// holds a folder entry of a file's name, or a rewrite would split the file from its other names
// (links). An encrypted copy is replaced like any other: the new copy needs no password, and
// nothing of the old is read.

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tools/pkzip/archive_index.h"
#include "tools/pkzip/arguments.h"
#include "tools/pkzip/failure.h"
#include "tools/pkzip/input_file.h"

namespace pkzip {

inline constexpr std::uint64_t kMaxInPlaceFileSize = std::uint64_t{64} << 20;

// What the plan knows of the archive file.
struct ArchiveFacts {
  std::string dos_path;  // for messages
  bool exists = false;
  struct stat status {};  // meaningful when it exists
  bool writable = false;  // open for writing under the lock
};

enum class Action {
  kSkipSelf,  // the file is the archive itself
  kCurrent,   // the held copy stays
  kAdd,
  kReplace,
};

struct Decision {
  std::size_t input = 0;  // into the run's files
  Action action = Action::kAdd;
  std::size_t held = 0;     // for kReplace: the held entry, numbered in central directory order
  std::string held_name;    // for kReplace: as stored
  bool duplicated = false;  // for kReplace: other entries carry the name too, in some case
};

enum class Route {
  kNothingToDo,
  kInPlace,
  kRewrite,
};

// Where the in-place update cuts the archive, and the entry it replaces.
struct InPlaceCut {
  std::optional<std::size_t> replaced;
  std::uint64_t cut = 0;
};

struct Plan {
  std::vector<Decision> decisions;
  Route route = Route::kNothingToDo;
  InPlaceCut in_place;  // for kInPlace
};

// The plan of a run, or the refusal of the archive. index: the archive's, nothing when there is
// no archive.
Result<Plan, Failure> plan_update(const std::vector<InputFile>& inputs, Mode mode,
                                  const ArchiveFacts& archive,
                                  const std::optional<ArchiveIndex>& index);

}  // namespace pkzip
