#include "tools/pkzip/new_tail.h"

#include <zlib.h>

#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

namespace {

void append_end_records(Bytes& tail, const ArchiveEnd& old, std::uint64_t count,
                        std::uint64_t directory_size, std::uint64_t directory_offset) {
  const bool zip64 = old.end64_offset.has_value() || count >= kMax16 || directory_size >= kMax32 ||
                     directory_offset >= kMax32;
  const auto put = [&](std::uint64_t value, std::uint64_t old_value, int width) {
    const std::uint64_t max = width == 2 ? kMax16 : kMax32;
    const bool saturated = value >= max || (old.end64_offset && old_value == max);
    append_number(tail, saturated ? max : value, width);
  };
  if (zip64) {
    const std::uint64_t record_offset = directory_offset + directory_size;
    append_bytes(tail, kEnd64Magic);
    append_number(tail, kEnd64RecordLength, 8);
    if (old.end64_offset) {
      append_number(tail, old.record64.made_by, 2);
      append_number(tail, old.record64.needed, 2);
    } else {
      append_number(tail, (3 << 8) | kVersionZip64, 2);
      append_number(tail, kVersionZip64, 2);
    }
    append_number(tail, 0, 4);  // this disk
    append_number(tail, 0, 4);  // the central directory's disk
    append_number(tail, count, 8);
    append_number(tail, count, 8);
    append_number(tail, directory_size, 8);
    append_number(tail, directory_offset, 8);
    append_bytes(tail, kEnd64LocatorMagic);
    append_number(tail, 0, 4);
    append_number(tail, record_offset, 8);
    append_number(tail, 1, 4);  // disks
  }
  append_bytes(tail, kEndMagic);
  append_number(tail, 0, 2);
  append_number(tail, 0, 2);
  put(count, old.record.disk_entries, 2);
  put(count, old.record.entries, 2);
  put(directory_size, old.record.directory_size, 4);
  put(directory_offset, old.record.directory_offset, 4);
  append_number(tail, old.comment.size(), 2);
  tail.insert(tail.end(), old.comment.begin(), old.comment.end());
}

}  // namespace

Bytes moved_record(const CentralRecord& record, std::uint64_t offset) {
  Bytes bytes(record.bytes.begin(), record.bytes.end());
  const std::size_t at = record.offset_at;
  const std::size_t width = record.offset_wide ? 8 : 4;
  for (std::size_t index = 0; index < width; ++index) {
    bytes[at + index] = static_cast<unsigned char>(offset >> (8 * index));
  }
  return bytes;
}

Tail build_tail(const TailRequest& request) {
  // Offsets are written in the archive's form: without the bytes in front it does not count.
  const std::uint64_t shift = request.index != nullptr ? request.index->end.shift : 0;
  std::vector<NewEntry> entries;
  entries.reserve(request.sources.size());
  Tail result;
  // Where the next byte lies in the new archive.
  std::uint64_t at = request.start;
  for (const EntrySource& source : request.sources) {
    entries.push_back(make_entry(source, at - shift));
    result.pieces.push_back(std::move(entries.back().local));
    result.data.push_back(source.data);
    at += result.pieces.back().size() + source.data->stored_size;
  }
  Bytes& tail = result.pieces.emplace_back();
  std::size_t size = 128;  // the end records, but for the comment
  if (request.index != nullptr)
    size += request.index->directory->size() + request.index->end.comment.size();
  for (const NewEntry& entry : entries) size += entry.central.size();
  tail.reserve(size);
  for (const DirectorySlot& slot : request.slots) {
    if (slot.kind == DirectorySlot::Kind::kAdded) {
      const Bytes& central = entries[slot.at].central;
      tail.insert(tail.end(), central.begin(), central.end());
      continue;
    }
    const std::vector<CentralRecord>& records = *request.index->records;
    if (slot.kind == DirectorySlot::Kind::kMoved) {
      const Bytes moved = moved_record(records[slot.at], slot.offset - shift);
      tail.insert(tail.end(), moved.begin(), moved.end());
      continue;
    }
    // The records lie one after another in the directory as read: a run is one piece of it.
    if (slot.count == 0) continue;
    const unsigned char* first = records[slot.at].bytes.data();
    const std::span<const unsigned char> last = records[slot.at + slot.count - 1].bytes;
    tail.insert(tail.end(), first, last.data() + last.size());
  }
  const ArchiveEnd fresh{};
  const ArchiveEnd& old = request.index != nullptr ? request.index->end : fresh;
  std::uint64_t count = 0;
  for (const DirectorySlot& slot : request.slots) {
    count += slot.kind == DirectorySlot::Kind::kUnmoved ? slot.count : 1;
  }
  append_end_records(tail, old, count, tail.size(), at - shift);
  // The CRC of the whole, the data's own CRCs joined in.
  uLong crc = crc32_z(0L, Z_NULL, 0);
  for (std::size_t index = 0; index < result.pieces.size(); ++index) {
    const Bytes& piece = result.pieces[index];
    crc = crc32_z(crc, piece.data(), piece.size());
    result.size += piece.size();
    if (index < result.data.size()) {
      const EntryData& data = *result.data[index];
      crc = crc32_combine(crc, data.stored_crc, static_cast<z_off_t>(data.stored_size));
      result.size += data.stored_size;
    }
  }
  result.crc = static_cast<std::uint32_t>(crc);
  return result;
}

Result<void, Failure> write_tail(const Tail& tail, const DataSink& sink) {
  for (std::size_t index = 0; index < tail.pieces.size(); ++index) {
    if (auto done = sink(tail.pieces[index]); !done) return done;
    if (index < tail.data.size()) {
      if (auto done = write_data(*tail.data[index], sink); !done) return done;
    }
  }
  return {};
}

}  // namespace pkzip
