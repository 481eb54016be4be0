/*
 * Builds the two headers of one ZIP entry in memory: the local header that goes in front of its
 * data and the central record for the directory. The fields both share are gathered once and
 * copied into each, so the two cannot disagree. The data must be measured and the entry's position
 * settled before the call, because CRC, sizes and offset go straight into the headers. No state is
 * kept between calls.
 */
#include "tools/pkzip/new_entry.h"

#include <sys/stat.h>

#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

namespace {

constexpr int kFirstDosYear = 1980;
// The high byte, 3, names Unix as the host system, so readers take the high half of the external
// attributes as a Unix mode.
constexpr std::uint16_t kMadeByUnix = (3 << 8) | kVersionDeflated;

// DOS date and time of a moment, in local time as DOS keeps it; before 1980 is 1980.
std::uint32_t dos_date_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  if (local.tm_year + 1900 < kFirstDosYear) {
    // Clearing leaves January and midnight, but day 0 is no date, so the day is set as well: the
    // result is 0x00210000.
    local = std::tm{};
    local.tm_year = kFirstDosYear - 1900;
    local.tm_mday = 1;
  }
  const auto date = static_cast<std::uint32_t>(((local.tm_year + 1900 - kFirstDosYear) << 9) |
                                               ((local.tm_mon + 1) << 5) | local.tm_mday);
  // Seconds are kept in steps of two: 13:45:31 gives 26624 + 1440 + 15 = 28079, which reads back
  // as 13:45:30.
  const auto time =
      static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return (date << 16) | time;
}

}  // namespace

NewEntry make_entry(const EntrySource& source, std::uint64_t local_offset) {
  const EntryData& data = *source.data;
  const bool stored = !data.deflated;
  const std::uint16_t method = stored ? kMethodStored : kMethodDeflated;
  // An offset of exactly kMax32 needs ZIP64 too, since that value in the four-byte field sends
  // readers to the extra field.
  const bool zip64_offset = local_offset >= kMax32;
  const std::uint16_t needed =
      zip64_offset ? kVersionZip64 : (stored ? kVersionStored : kVersionDeflated);
  const CentralRecord* old = source.replaced;
  // The old record's other flags tell of its own data, which the new data replaces.
  const std::uint16_t flags = old == nullptr ? 0 : (old->flags & kFlagUtf8Name);
  const std::uint32_t when = dos_date_time(source.mtime);

  // The fields the local header and the central record share, from "version needed" on.
  Bytes common;
  append_number(common, needed, 2);
  append_number(common, flags, 2);
  append_number(common, method, 2);
  append_number(common, when, 4);
  append_number(common, data.crc, 4);
  append_number(common, data.stored_size, 4);
  append_number(common, data.size, 4);
  append_number(common, source.name.size(), 2);

  NewEntry entry;
  append_bytes(entry.local, kLocalMagic);
  entry.local.insert(entry.local.end(), common.begin(), common.end());
  append_number(entry.local, 0, 2);  // no extra field
  append_bytes(entry.local, source.name);

  Bytes extra;
  if (zip64_offset) {
    append_number(extra, kZip64ExtraId, 2);
    append_number(extra, 8, 2);
    append_number(extra, local_offset, 8);
  }
  Bytes comment;
  // Always a regular file with its permissions alone: never the replaced entry's type (a link,
  // a folder) or its set-user, set-group or sticky bits.
  const std::uint32_t attributes = static_cast<std::uint32_t>(S_IFREG | (source.mode & 0777)) << 16;
  if (old != nullptr) {
    const std::span<const unsigned char> old_comment = old->comment();
    comment.assign(old_comment.begin(), old_comment.end());
    const std::span<const unsigned char> owner = unix_owner_of(*old);
    extra.insert(extra.end(), owner.begin(), owner.end());
  }
  append_bytes(entry.central, kCentralMagic);
  append_number(entry.central, kMadeByUnix, 2);
  entry.central.insert(entry.central.end(), common.begin(), common.end());
  // Both lengths come before the bytes they measure, so extra and comment must be complete by
  // here.
  append_number(entry.central, extra.size(), 2);
  append_number(entry.central, comment.size(), 2);
  append_number(entry.central, 0, 2);  // disk
  append_number(entry.central, 0, 2);  // internal attributes
  append_number(entry.central, attributes, 4);
  append_number(entry.central, zip64_offset ? kMax32 : local_offset, 4);
  append_bytes(entry.central, source.name);
  entry.central.insert(entry.central.end(), extra.begin(), extra.end());
  entry.central.insert(entry.central.end(), comment.begin(), comment.end());
  return entry;
}

}  // namespace pkzip
