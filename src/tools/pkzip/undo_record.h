#pragma once
// The undo record of an in-place update: the bytes of the archive from the cut point to
// its end, saved beside it as ".<archive name>.pkzip-undo" before the archive changes.
//
// On disk, integers little-endian:
//   8 bytes  "PKZUNDO1"
//   8 bytes  inode number of the archive it belongs to
//   8 bytes  the archive's old length
//   8 bytes  the cut point: where the saved bytes begin
//   8 bytes  how many bytes are saved (old length - cut point)
//   n bytes  the saved bytes
//   4 bytes  CRC-32 of everything before it
// A record shorter or longer than that, or with another CRC, was torn while being written,
// which happens only before the archive's first byte changes: it is simply removed.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/pkzip/bytes.h"

namespace pkzip {

std::filesystem::path undo_path(const std::filesystem::path& target);

struct UndoRecord {
  ino_t inode = 0;
  std::uint64_t old_length = 0;
  std::uint64_t cut = 0;
  Bytes tail;
};

// Writes the record and flushes it and its folder; false with errno set when that fails,
// in which case no record is left.
bool write_undo(const std::filesystem::path& target, const UndoRecord& record);

// Removes the record and flushes its folder; false with errno set when it stays.
bool remove_undo(const std::filesystem::path& target);

// Puts the saved bytes back into the archive open as fd and cuts it to its old length,
// flushed; the record stays.
bool apply_undo(int fd, const UndoRecord& record);

enum class Recovery {
  kNone,       // no record
  kRestored,   // an interrupted update was undone
  kDiscarded,  // a torn record, or one of another file, was removed
  kFailed,     // a record is there and could not be applied or removed: errno is set
};

// What a run does first: undoes an interrupted update of the archive open as fd (locked;
// -1 when the archive does not exist).
Recovery recover(const std::filesystem::path& target, int fd);

}  // namespace pkzip
