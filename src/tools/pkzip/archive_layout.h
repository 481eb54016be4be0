#pragma once
// Finds the end records of an archive file and checks that it holds nothing but its
// entries, central directory and end record. Bytes in front of the first entry (a
// self-extracting stub) or behind the end record would be lost on rewriting, so such an
// archive is refused.

#include <cstdint>
#include <optional>

#include "tools/pkzip/bytes.h"

namespace pkzip {

enum class Layout {
  kEmptyFile,  // 0 bytes: taken as an archive without entries
  kArchive,
  kLeadingData,
  kTrailingData,
  kNoEndRecord,  // not an archive at all
  kUnreadable,
};

// The records at the end of an archive, as found in the file.
struct ArchiveEnd {
  std::uint64_t end_offset = 0;  // of the end record
  Bytes end_record;              // its fixed part, without the comment
  Bytes comment;
  std::optional<std::uint64_t> end64_offset;  // of the ZIP64 end record, when there is one
  Bytes end64_record;                         // its fixed part
  Bytes end64_locator;
  std::uint64_t directory_offset = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t entry_count = 0;
  bool single_disk = true;
  // Where the records after the central directory begin.
  std::uint64_t directory_end() const { return end64_offset.value_or(end_offset); }
};

struct LayoutFound {
  Layout layout = Layout::kUnreadable;
  ArchiveEnd end;  // meaningful when layout is kArchive
};

// fd: the archive open for reading; size: its length in bytes.
LayoutFound find_layout(int fd, std::uint64_t size);
inline Layout check_layout(int fd, std::uint64_t size) {
  return find_layout(fd, size).layout;
}

}  // namespace pkzip
