/*
 * Splits a central directory held in memory into its records, checking each length against the
 * bytes left before reading on. Sizes and offsets come from the fixed part first, and the extra
 * fields then replace those that hold their maximum. One bad record or a wrong count rejects the
 * whole directory.
 */
#include "tools/pkzip/central_directory.h"

#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

namespace {

// Fills the fields a ZIP64 extra field stands in for: those whose 32-bit (or 16-bit) field
// holds its maximum, in the order uncompressed size, compressed size, offset, disk.
bool read_extra_fields(const unsigned char* extra, std::uint64_t length,
                       std::uint64_t uncompressed_size, CentralRecord& record) {
  std::uint64_t at = 0;
  while (at + 4 <= length) {
    const auto id = static_cast<std::uint16_t>(little_endian(extra + at, 2));
    const std::uint64_t size = little_endian(extra + at + 2, 2);
    if (at + 4 + size > length) return false;
    const unsigned char* data = extra + at + 4;
    // Copied from extra + at rather than data, so the 4-byte header with id and size is kept.
    if (id == kUnixOwnerExtraId) record.unix_owner.assign(extra + at, data + size);
    if (id == kZip64ExtraId) {
      std::uint64_t field = 0;
      const auto take = [&](std::uint64_t& value, int width) {
        // Fails when the ZIP64 field is too short for a value that the fixed part says it holds.
        if (field + static_cast<std::uint64_t>(width) > size) return false;
        value = little_endian(data + field, width);
        field += static_cast<std::uint64_t>(width);
        return true;
      };
      // The uncompressed size is not stored but must be stepped over when present, because the
      // values are packed without gaps. If both sizes are at kMax32, the compressed size is at
      // byte 8; if only the compressed size is, it is at byte 0.
      std::uint64_t ignored = 0;
      std::uint64_t disk = record.disk;
      if (uncompressed_size == kMax32 && !take(ignored, 8)) return false;
      if (record.compressed_size == kMax32 && !take(record.compressed_size, 8)) return false;
      if (record.local_offset == kMax32 && !take(record.local_offset, 8)) return false;
      if (record.disk == kMax16 && !take(disk, 4)) return false;
      record.disk = static_cast<std::uint32_t>(disk);
    }
    at += 4 + size;
  }
  // Stray bytes too few for a field header are refused: with length 11 and one field of 4 data
  // bytes, at stops at 8. An empty extra area passes.
  return at == length;
}

}  // namespace

std::optional<std::vector<CentralRecord>> parse_central_directory(const Bytes& directory,
                                                                  std::uint64_t count) {
  std::vector<CentralRecord> records;
  std::uint64_t at = 0;
  for (std::uint64_t index = 0; index < count; ++index) {
    if (at + kCentralSize > directory.size()) return std::nullopt;
    const unsigned char* fixed = directory.data() + at;
    if (!has_magic(fixed, kCentralMagic)) return std::nullopt;
    const std::uint64_t name_length = little_endian(fixed + 28, 2);
    const std::uint64_t extra_length = little_endian(fixed + 30, 2);
    const std::uint64_t comment_length = little_endian(fixed + 32, 2);
    const std::uint64_t length = kCentralSize + name_length + extra_length + comment_length;
    // Checked before any variable part is touched, so the name, extra and comment all lie inside
    // the directory.
    if (at + length > directory.size()) return std::nullopt;
    CentralRecord record;
    // Keeps the record whole, comment included, next to the values parsed from it.
    record.bytes.assign(fixed, fixed + length);
    record.name.assign(fixed + kCentralSize, fixed + kCentralSize + name_length);
    record.flags = static_cast<std::uint16_t>(little_endian(fixed + 8, 2));
    record.compressed_size = little_endian(fixed + 20, 4);
    record.local_offset = little_endian(fixed + 42, 4);
    record.disk = static_cast<std::uint32_t>(little_endian(fixed + 34, 2));
    if (!read_extra_fields(fixed + kCentralSize + name_length, extra_length,
                           little_endian(fixed + 24, 4), record)) {
      return std::nullopt;
    }
    records.push_back(std::move(record));
    at += length;
  }
  // Bytes left over after count records mean that the count and the directory size disagree.
  if (at != directory.size()) return std::nullopt;
  return records;
}

}  // namespace pkzip
