#pragma once
// The one writer of both routes: the bytes an update writes after everything it keeps, that is
// the entries of the files put in, the new central directory and the end records. The update
// in place writes them after its cut point, the whole route after the kept entries it copied.
// The tail is known whole, its size and CRC too, before its first byte is written; the files'
// data is read in pieces as it is written, never held whole.
//
// The central directory keeps the order of the old one. A kept record is the old record's
// bytes with only its offset changed, in the field that held it (the fixed part's, or the ZIP64
// extra field's); a new entry takes the place of the record it replaces, or comes after all
// others. The end records follow the old ones' manner: ZIP64
// records when the old archive had them or the figures need them, a field left at its maximum
// where the old one had it so, and the archive comment kept.

#include <cstdint>
#include <span>
#include <vector>

#include "tools/pkzip/archive_index.h"
#include "tools/pkzip/bytes.h"
#include "tools/pkzip/new_entry.h"

namespace pkzip {

// A place in the new central directory: old records whose entries stay where they were, one
// old record whose entry moved, or a new entry's record.
struct DirectorySlot {
  enum class Kind { kUnmoved, kMoved, kAdded };
  Kind kind = Kind::kUnmoved;
  std::size_t at = 0;        // kUnmoved, kMoved: the old record's position; kAdded: the source's
  std::size_t count = 1;     // kUnmoved: the records from at on, as the old directory holds them
  std::uint64_t offset = 0;  // kMoved: where its entry now begins
};

struct TailRequest {
  const ArchiveIndex* index = nullptr;  // the old archive's; nothing for a new archive
  std::vector<DirectorySlot> slots;     // in the new central directory's order
  std::vector<EntrySource> sources;     // the new entries, written in this order
  std::uint64_t start = 0;              // where the tail begins in the new archive
};

// A part of the tail: bytes, or the data of a new entry.
struct TailPart {
  std::span<const unsigned char> bytes;  // made for the tail, or the old directory's own
  const EntryData* data = nullptr;       // when set, the part is this data
};

// The tail as it is written, in parts, and what the whole of it comes to. Runs of kept records
// are the old directory's bytes as the index holds them, not copies: the index, and the
// sources' data, must outlive the tail.
struct Tail {
  std::vector<Bytes> made;  // the bytes made for it, which parts look into
  std::vector<TailPart> parts;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;  // CRC-32 of all of it
};

Tail build_tail(const TailRequest& request);

// Writes the tail into sink, the new entries' data read from their files (entry_data.h).
Result<void, Failure> write_tail(const Tail& tail, const DataSink& sink);

// The bytes of a kept record with its entry's offset changed to offset.
Bytes moved_record(const CentralRecord& record, std::uint64_t offset);

}  // namespace pkzip
