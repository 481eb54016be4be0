/*
 * Reads an archive's central directory into a list of records and answers name lookups from that
 * list, without going back to the file. The records keep the directory's order, so a record's
 * position in the list is the index handed out with it. The date, size and CRC are decoded from a
 * record's raw bytes only when a lookup finds it.
 */
#include "tools/pkzip/held_entries.h"

#include <algorithm>

#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

namespace {

// The size comes from the archive itself, so this limit of 256 MiB bounds what a damaged end
// record can make read allocate.
constexpr std::uint64_t kMaxDirectorySize = std::uint64_t{256} << 20;

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal is given no end for b and would run past it if b
// were shorter.
bool same_but_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// A DOS date and time as the moment it names in local time.
std::time_t dos_moment(std::uint64_t date, std::uint64_t time) {
  std::tm local{};
  // A negative value has mktime work out whether daylight saving time applied on that date.
  local.tm_isdst = -1;
  // The date packs year, month and day into 7, 4 and 5 bits: 23073 is 45 * 512 + 1 * 32 + 1, so 1
  // January 2025. A date of 0 gives month -1 and day 0, which mktime normalises to 30 November
  // 1979 instead of failing.
  local.tm_year = static_cast<int>(((date >> 9) & 127) + 1980 - 1900);
  local.tm_mon = static_cast<int>(((date >> 5) & 15)) - 1;
  local.tm_mday = static_cast<int>(date & 31);
  local.tm_hour = static_cast<int>((time >> 11) & 31);
  local.tm_min = static_cast<int>((time >> 5) & 63);
  // Seconds are stored halved: a field of 29 becomes 58.
  local.tm_sec = static_cast<int>((time << 1) & 62);
  return std::mktime(&local);
}

}  // namespace

std::optional<HeldEntries> HeldEntries::read(int fd, const ArchiveEnd& end) {
  if (end.directory_size > kMaxDirectorySize) return std::nullopt;
  const auto directory = end.directory_size == 0
                             ? std::optional<Bytes>(Bytes{})
                             : read_at(fd, end.directory_offset, end.directory_size);
  if (!directory) return std::nullopt;
  auto records = parse_central_directory(*directory, end.entry_count);
  if (!records) return std::nullopt;
  HeldEntries entries;
  entries.records_ = std::move(*records);
  return entries;
}

std::optional<HeldEntry> HeldEntries::find(const std::string& name) const {
  auto found = std::find_if(records_.begin(), records_.end(),
                            [&](const CentralRecord& record) { return record.name == name; });
  // The second pass starts only after the whole list lacks an exact match, so a later exact name
  // wins over an earlier one that differs in case.
  if (found == records_.end()) {
    found = std::find_if(records_.begin(), records_.end(), [&](const CentralRecord& record) {
      return same_but_case(record.name, name);
    });
  }
  if (found == records_.end()) return std::nullopt;
  const unsigned char* fixed = found->bytes.data();
  return HeldEntry{
      .index = static_cast<std::size_t>(found - records_.begin()),
      .name = found->name,
      .mtime = dos_moment(little_endian(fixed + 14, 2), little_endian(fixed + 12, 2)),
      .size = little_endian(fixed + 24, 4) == kMax32
                  ? std::nullopt
                  : std::optional<std::uint64_t>(little_endian(fixed + 24, 4)),
      .crc = static_cast<std::uint32_t>(little_endian(fixed + 16, 4)),
  };
}

}  // namespace pkzip
