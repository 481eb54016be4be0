#pragma once
// Checks that an archive file holds nothing but its entries, central directory and end
// record. Bytes in front of the first entry (a self-extracting stub) or behind the end
// record would be lost on rewriting, so such an archive is refused.

#include <cstdint>

namespace pkzip {

enum class Layout {
  kEmptyFile,  // 0 bytes: taken as an archive without entries
  kArchive,
  kLeadingData,
  kTrailingData,
  kNoEndRecord,  // not an archive at all
  kUnreadable,
};

// fd: the archive open for reading; size: its length in bytes.
Layout check_layout(int fd, std::uint64_t size);

}  // namespace pkzip
