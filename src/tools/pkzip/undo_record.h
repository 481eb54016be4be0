#pragma once
// The undo record of an in-place update: the bytes of the archive from the cut point to
// its end, saved beside it as ".<archive name>.pkzip-undo" before the archive changes.
//
// On disk, integers little-endian:
//   8 bytes  "PKZUNDO2"
//   8 bytes  inode number of the archive it belongs to
//   8 bytes  the archive's old length
//   8 bytes  the cut point: where the saved bytes begin
//   8 bytes  how many bytes are saved (old length - cut point)
//   8 bytes  the archive's new length
//   4 bytes  CRC-32 of the new bytes from the cut point to the new length
//   n bytes  the saved bytes
//   4 bytes  CRC-32 of everything before it
// A record shorter or longer than that, or with another CRC, was torn while being written,
// which happens only before the archive's first byte changes: it is simply removed.
//
// A record beside an archive that already holds the whole new tail (new length and CRC
// agree) belongs to an update that finished: it is removed and the archive left as it is.
// Its removal therefore needs no flush: should it be lost, the next run removes it again.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/pkzip/bytes.h"

namespace pkzip {

std::filesystem::path undo_path(const std::filesystem::path& target);

struct UndoRecord {
  ino_t inode = 0;
  std::uint64_t old_length = 0;
  std::uint64_t cut = 0;
  Bytes tail;
  std::uint64_t new_length = 0;
  std::uint32_t new_tail_crc = 0;
};

// CRC-32 of bytes, as the record keeps it.
std::uint32_t undo_checksum(const unsigned char* bytes, std::size_t count);

// Writes the record and flushes it and its folder; false with errno set when that fails,
// in which case no record is left.
bool write_undo(const std::filesystem::path& target, const UndoRecord& record);

// Removes the record; false with errno set when it stays.
bool remove_undo(const std::filesystem::path& target);

// Puts the saved bytes back into the archive open as fd and cuts it to its old length,
// flushed; the record stays.
bool apply_undo(int fd, const UndoRecord& record);

enum class Recovery {
  kNone,       // no record
  kRestored,   // an interrupted update was undone
  kFinished,   // the record of an update that had finished was removed
  kDiscarded,  // a torn record, or one of another file, was removed
  kFailed,     // a record is there and could not be applied or removed: errno is set
};

// What a run does first: undoes an interrupted update of the archive open as fd (locked;
// -1 when the archive does not exist).
Recovery recover(const std::filesystem::path& target, int fd);

}  // namespace pkzip
