#include "tools/pkzip/archive_layout.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace pkzip {

namespace {

constexpr std::string_view kLocalMagic{"PK\x03\x04", 4};
constexpr std::string_view kEndMagic{"PK\x05\x06", 4};
constexpr std::string_view kEnd64LocatorMagic{"PK\x06\x07", 4};
constexpr std::string_view kEnd64Magic{"PK\x06\x06", 4};
constexpr std::uint64_t kEndSize = 22;
constexpr std::uint64_t kEnd64LocatorSize = 20;
constexpr std::uint64_t kEnd64Size = 56;
constexpr std::uint64_t kMaxComment = 0xFFFF;

std::optional<std::vector<unsigned char>> read_at(int fd, std::uint64_t offset,
                                                  std::uint64_t count) {
  std::vector<unsigned char> bytes(count);
  std::uint64_t done = 0;
  while (done < count) {
    const ssize_t got =
        pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
    if (got <= 0) return std::nullopt;
    done += static_cast<std::uint64_t>(got);
  }
  return bytes;
}

std::uint64_t little_endian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int index = count - 1; index >= 0; --index) value = (value << 8) | bytes[index];
  return value;
}

bool has_magic(const unsigned char* bytes, std::string_view magic) {
  return std::equal(magic.begin(), magic.end(), bytes,
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t ends_at = 0;  // where the records after the central directory begin
};

}  // namespace

Layout check_layout(int fd, std::uint64_t size) {
  if (size == 0) return Layout::kEmptyFile;
  if (size < kEndSize) return Layout::kNoEndRecord;
  const std::uint64_t tail_size = std::min(size, kEndSize + kMaxComment);
  const std::uint64_t tail_offset = size - tail_size;
  const auto tail = read_at(fd, tail_offset, tail_size);
  if (!tail) return Layout::kUnreadable;

  std::optional<std::uint64_t> end_record;
  bool saw_end_magic = false;
  for (std::uint64_t at = tail_size - kEndSize + 1; at-- > 0;) {
    if (!has_magic(tail->data() + at, kEndMagic)) continue;
    saw_end_magic = true;
    const std::uint64_t comment = little_endian(tail->data() + at + 20, 2);
    if (at + kEndSize + comment == tail_size) {
      end_record = tail_offset + at;
      break;
    }
  }
  if (!end_record) return saw_end_magic ? Layout::kTrailingData : Layout::kNoEndRecord;

  const unsigned char* end = tail->data() + (*end_record - tail_offset);
  Directory directory{.offset = little_endian(end + 16, 4),
                      .size = little_endian(end + 12, 4),
                      .ends_at = *end_record};
  if (*end_record >= kEnd64LocatorSize) {
    const auto locator = read_at(fd, *end_record - kEnd64LocatorSize, kEnd64LocatorSize);
    if (!locator) return Layout::kUnreadable;
    if (has_magic(locator->data(), kEnd64LocatorMagic)) {
      const std::uint64_t record_offset = little_endian(locator->data() + 8, 8);
      const auto record = record_offset + kEnd64Size <= size
                              ? read_at(fd, record_offset, kEnd64Size)
                              : std::nullopt;
      if (!record || !has_magic(record->data(), kEnd64Magic)) return Layout::kLeadingData;
      directory = Directory{.offset = little_endian(record->data() + 48, 8),
                            .size = little_endian(record->data() + 40, 8),
                            .ends_at = record_offset};
    }
  }
  // Offsets that do not add up mean the entries were shifted by bytes put in front.
  if (directory.offset + directory.size != directory.ends_at) return Layout::kLeadingData;
  if (directory.size == 0) return directory.offset == 0 ? Layout::kArchive : Layout::kLeadingData;
  const auto first = read_at(fd, 0, kLocalMagic.size());
  if (!first) return Layout::kUnreadable;
  return has_magic(first->data(), kLocalMagic) ? Layout::kArchive : Layout::kLeadingData;
}

}  // namespace pkzip
