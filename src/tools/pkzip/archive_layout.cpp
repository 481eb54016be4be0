/*
 * Works from the back of the file to the front. It searches the tail for an end record, takes the
 * directory's place and size from it, and lets a ZIP64 record override those values when a locator
 * stands directly before the end record. The numbers are then tested against the file itself: the
 * directory has to stop where the end records begin, and a local header has to stand at offset 0.
 * Any result other than kArchive carries an empty ArchiveEnd.
 */
#include "tools/pkzip/archive_layout.h"

#include <algorithm>

#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

LayoutFound find_layout(int fd, std::uint64_t size) {
  if (size == 0) return {.layout = Layout::kEmptyFile, .end = {}};
  if (size < kEndSize) return {.layout = Layout::kNoEndRecord, .end = {}};
  const std::uint64_t tail_size = std::min(size, kEndSize + kMaxComment);
  const std::uint64_t tail_offset = size - tail_size;
  const auto tail = read_at(fd, tail_offset, tail_size);
  if (!tail) return {.layout = Layout::kUnreadable, .end = {}};

  std::optional<std::uint64_t> end_record;
  bool saw_end_magic = false;
  // Starts at the last place where a whole record fits and walks back. The test comes before the
  // decrement, so the unsigned counter stops after 0: with tail_size equal to kEndSize, at starts
  // as 1 and the body runs once, for 0.
  for (std::uint64_t at = tail_size - kEndSize + 1; at-- > 0;) {
    if (!has_magic(tail->data() + at, kEndMagic)) continue;
    saw_end_magic = true;
    const std::uint64_t comment = little_endian(tail->data() + at + 20, 2);
    // The magic may also occur by chance inside a comment, so a match counts only when its comment
    // length leads exactly to the end of the file. With a 5-byte comment, the record must start
    // kEndSize + 5 bytes before the end.
    if (at + kEndSize + comment == tail_size) {
      end_record = tail_offset + at;
      break;
    }
  }
  if (!end_record) {
    return {.layout = saw_end_magic ? Layout::kTrailingData : Layout::kNoEndRecord, .end = {}};
  }

  LayoutFound found{.layout = Layout::kArchive, .end = {}};
  ArchiveEnd& end = found.end;
  const unsigned char* record = tail->data() + (*end_record - tail_offset);
  end.end_offset = *end_record;
  end.end_record.assign(record, record + kEndSize);
  end.comment.assign(record + kEndSize, tail->data() + tail->size());
  const unsigned char* fields = end.end_record.data();
  end.directory_offset = little_endian(fields + 16, 4);
  end.directory_size = little_endian(fields + 12, 4);
  end.entry_count = little_endian(fields + 10, 2);
  // Only recorded here; an archive split over disks still comes back as kArchive.
  end.single_disk = little_endian(fields + 4, 2) == 0 && little_endian(fields + 6, 2) == 0 &&
                    little_endian(fields + 8, 2) == end.entry_count;
  if (*end_record >= kEnd64LocatorSize) {
    auto locator = read_at(fd, *end_record - kEnd64LocatorSize, kEnd64LocatorSize);
    if (!locator) return {.layout = Layout::kUnreadable, .end = {}};
    if (has_magic(locator->data(), kEnd64LocatorMagic)) {
      const std::uint64_t record_offset = little_endian(locator->data() + 8, 8);
      auto record64 = record_offset + kEnd64Size <= size ? read_at(fd, record_offset, kEnd64Size)
                                                         : std::nullopt;
      if (!record64 || !has_magic(record64->data(), kEnd64Magic)) {
        return {.layout = Layout::kLeadingData, .end = {}};
      }
      const unsigned char* fields64 = record64->data();
      end.end64_offset = record_offset;
      end.directory_offset = little_endian(fields64 + 48, 8);
      end.directory_size = little_endian(fields64 + 40, 8);
      end.entry_count = little_endian(fields64 + 32, 8);
      end.single_disk = end.single_disk && little_endian(fields64 + 16, 4) == 0 &&
                        little_endian(fields64 + 20, 4) == 0 &&
                        little_endian(fields64 + 24, 8) == end.entry_count &&
                        little_endian(locator->data() + 4, 4) == 0 &&
                        little_endian(locator->data() + 16, 4) <= 1;
      // Moved last, because the checks above still read from both buffers.
      end.end64_record = std::move(*record64);
      end.end64_locator = std::move(*locator);
    }
  }
  // Offsets that do not add up mean the entries were shifted by bytes put in front.
  if (end.directory_offset + end.directory_size != end.directory_end()) {
    // A directory recorded at 1000 with size 200 should end at 1200; if the end records begin at
    // 1700, 500 bytes were put in front.
    return {.layout = Layout::kLeadingData, .end = {}};
  }
  // Without entries there is no local header to look for, so the end records must begin at offset
  // 0.
  if (end.directory_size == 0) {
    if (end.directory_offset != 0) return {.layout = Layout::kLeadingData, .end = {}};
    return found;
  }
  // Catches a stub whose archive offsets were adjusted to include it, which the sum above cannot
  // show.
  const auto first = read_at(fd, 0, kLocalMagic.size());
  if (!first) return {.layout = Layout::kUnreadable, .end = {}};
  if (!has_magic(first->data(), kLocalMagic)) return {.layout = Layout::kLeadingData, .end = {}};
  return found;
}

}  // namespace pkzip
