#pragma once
// Whether the entries of an archive are what its central directory says they are, read from
// their local headers and data descriptors. A whole rewrite copies every entry it keeps by
// the sizes checked here, so an archive whose entries disagree with it would come out
// worse than it went in; such an archive is refused, with the entry and the field named.
//
// For each entry checked: a local header at the offset its central record gives, with the
// same name bytes, method and flag bits 0 (encryption) and 3 (data descriptor); the same CRC
// and sizes, taken from the local header (with its ZIP64 extra field), or, with bit 3, from
// the data descriptor behind the data (with or without its signature, in its 32- or 64-bit
// form). The whole check also wants the entries inside the file in front of the central
// directory, one after another with no overlaps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pkzip/archive_index.h"
#include "tools/pkzip/messages.h"
#include "tools/pkzip/result.h"

namespace pkzip {

// fd: the archive, as the index was read from it; the index has its records. Nothing when
// every entry agrees; else the first disagreement, which damage_text (messages.h) words ("the
// local header of entry 2 (B.TXT) gives another method than its central record").
std::optional<EntryDamage> entries_damage(int fd, const ArchiveIndex& index);

// Where an entry lies in the file: its local header's offset, and where it ends, past its data
// descriptor when it has one.
struct EntryExtent {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// Every entry's extent, in central directory order, when every entry agrees; else the first
// disagreement, as entries_damage gives it.
Result<std::vector<EntryExtent>, EntryDamage> entry_extents(int fd, const ArchiveIndex& index);

// Where the entry at position entry of the central directory ends, past its data
// descriptor when it has one; nothing when that entry alone is damaged. The index's records
// are there.
std::optional<std::uint64_t> entry_end(int fd, const ArchiveIndex& index, std::size_t entry);

}  // namespace pkzip
