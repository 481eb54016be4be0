/*
 * Lays out the end of an archive as a list of parts, then writes them. build_tail first places
 * each new entry, header then data, and so learns the offsets its central records need; next it
 * goes through the slots to form the directory, and last adds the end records, which need the
 * directory's final size and position. TailBuilder gathers the parts in that same order and
 * reckons size and CRC once all are in. write_tail then sends the parts to the sink unchanged.
 */
#include "tools/pkzip/new_tail.h"

#include <zlib.h>

#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

namespace {

// Expects directory_offset in the archive's own form, with the shift already taken off. The ZIP64
// record and its locator come before the plain end record, as readers find them by looking back
// from it.
void append_end_records(Bytes& tail, const ArchiveEnd& old, std::uint64_t count,
                        std::uint64_t directory_size, std::uint64_t directory_offset) {
  const bool zip64 = old.end64_offset.has_value() || count >= kMax16 || directory_size >= kMax32 ||
                     directory_offset >= kMax32;
  const auto put = [&](std::uint64_t value, std::uint64_t old_value, int width) {
    const std::uint64_t max = width == 2 ? kMax16 : kMax32;
    // With ZIP64 records in the old archive and its entry field at the maximum, a count of 3 is
    // still written as the maximum here; the true 3 stands in the ZIP64 record.
    const bool saturated = value >= max || (old.end64_offset && old_value == max);
    append_number(tail, saturated ? max : value, width);
  };
  if (zip64) {
    // The ZIP64 record begins where the directory ends; the locator below points to it.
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

// Overwrites the offset low byte first, so 0x12345 in a four-byte field becomes 45 23 01 00. The
// record keeps its length, and an offset must fit the field's width, as higher bytes are not
// written.
Bytes moved_record(const CentralRecord& record, std::uint64_t offset) {
  Bytes bytes(record.bytes.begin(), record.bytes.end());
  const std::size_t at = record.offset_at;
  const std::size_t width = record.offset_wide ? 8 : 4;
  for (std::size_t index = 0; index < width; ++index) {
    bytes[at + index] = static_cast<unsigned char>(offset >> (8 * index));
  }
  return bytes;
}

namespace {

// Builds a tail's parts: bytes made for it gather in one buffer until a part of another kind
// comes, and neighbouring runs of the old directory join.
class TailBuilder {
 public:
  Bytes& making() { return making_; }
  // Joins the run to the last part when that is also a kept one and ends in memory where this
  // begins. Made bytes are ended first, so that they keep their place in front and a run after
  // them starts a new part.
  void add_kept(std::span<const unsigned char> bytes) {
    end_made();
    TailPart* last = tail_.parts.empty() ? nullptr : &tail_.parts.back();
    if (last != nullptr && last->data == nullptr && !last->bytes.empty() &&
        last->bytes.data() + last->bytes.size() == bytes.data() && last_is_kept_) {
      last->bytes = {last->bytes.data(), last->bytes.size() + bytes.size()};
      return;
    }
    tail_.parts.push_back({.bytes = bytes, .data = nullptr});
    last_is_kept_ = true;
  }
  void add_data(const EntryData& data) {
    end_made();
    tail_.parts.push_back({.bytes = {}, .data = &data});
    last_is_kept_ = false;
  }
  // The tail, its size and CRC reckoned, the data's own CRCs joined in.
  Tail finish() {
    end_made();
    // CRCs depend on order, so the parts are taken as they will be written. crc32_combine needs
    // just the CRC and length of an entry's data, which is therefore not read here.
    uLong crc = crc32_start();
    for (const TailPart& part : tail_.parts) {
      if (part.data != nullptr) {
        crc =
            crc32_combine(crc, part.data->stored_crc, static_cast<z_off_t>(part.data->stored_size));
        tail_.size += part.data->stored_size;
      } else {
        crc = crc32_on(static_cast<std::uint32_t>(crc), part.bytes);
        tail_.size += part.bytes.size();
      }
    }
    tail_.crc = static_cast<std::uint32_t>(crc);
    // Moved, not copied: the parts look into the buffers of made, and a copy's parts would still
    // point into the builder's, which go when it does. The builder is spent after this.
    return std::move(tail_);
  }

 private:
  void end_made() {
    if (making_.empty()) return;
    // A vector's buffer stays where it is when the vector moves.
    tail_.made.push_back(std::move(making_));
    making_ = Bytes();
    tail_.parts.push_back({.bytes = tail_.made.back(), .data = nullptr});
    last_is_kept_ = false;
  }

  Tail tail_;
  Bytes making_;
  // Whether the last part is a piece of the old directory. Touching addresses alone would not
  // prove it, as separate buffers may happen to lie side by side.
  bool last_is_kept_ = false;
};

}  // namespace

Tail build_tail(const TailRequest& request) {
  // Offsets are written in the archive's form: without the bytes in front it does not count.
  const std::uint64_t shift = request.index != nullptr ? request.index->end.shift : 0;
  // The central records wait here, by source position, until the slots call for them; the
  // directory's order may differ from that of the sources.
  std::vector<Bytes> centrals;
  centrals.reserve(request.sources.size());
  TailBuilder builder;
  // Where the next byte lies in the new archive.
  std::uint64_t at = request.start;
  for (const EntrySource& source : request.sources) {
    NewEntry entry = make_entry(source, at - shift);
    // With at 1000, a local header of 40 bytes and 200 bytes of data, the next entry begins at
    // 1240.
    at += entry.local.size() + source.data->stored_size;
    // This replaces what the buffer holds, so it must be empty: add_data ended it in the turn
    // before.
    builder.making() = std::move(entry.local);
    builder.add_data(*source.data);
    centrals.push_back(std::move(entry.central));
  }
  const std::uint64_t directory_offset = at;
  std::uint64_t directory_size = 0;
  // The records made anew, and the end records, but for the comment.
  std::size_t made_size = 128;
  for (const DirectorySlot& slot : request.slots) {
    if (slot.kind == DirectorySlot::Kind::kAdded) made_size += centrals[slot.at].size();
    if (slot.kind == DirectorySlot::Kind::kMoved) {
      made_size += (*request.index->records)[slot.at].bytes.size();
    }
  }
  if (request.index != nullptr) made_size += request.index->end.comment.size();
  // Room for everything at once spares regrowth; the estimate need not be exact.
  builder.making().reserve(builder.making().size() + made_size);
  for (const DirectorySlot& slot : request.slots) {
    Bytes& making = builder.making();
    if (slot.kind == DirectorySlot::Kind::kAdded) {
      making.insert(making.end(), centrals[slot.at].begin(), centrals[slot.at].end());
      directory_size += centrals[slot.at].size();
      continue;
    }
    const std::vector<CentralRecord>& records = *request.index->records;
    if (slot.kind == DirectorySlot::Kind::kMoved) {
      const Bytes moved = moved_record(records[slot.at], slot.offset - shift);
      making.insert(making.end(), moved.begin(), moved.end());
      directory_size += moved.size();
      continue;
    }
    // The records lie one after another in the directory as read: a run is one piece of it.
    if (slot.count == 0) continue;
    // A run from 2 with count 3 reaches from the first byte of record 2 to the last of record 4.
    // An empty run has no last record, hence the check above.
    const unsigned char* first = records[slot.at].bytes.data();
    const std::span<const unsigned char> last = records[slot.at + slot.count - 1].bytes;
    const std::span<const unsigned char> run(first, last.data() + last.size());
    builder.add_kept(run);
    directory_size += run.size();
  }
  const ArchiveEnd fresh{};
  const ArchiveEnd& old = request.index != nullptr ? request.index->end : fresh;
  std::uint64_t count = 0;
  // A run counts for all its records: one of 5 and one added entry make 6.
  for (const DirectorySlot& slot : request.slots) {
    count += slot.kind == DirectorySlot::Kind::kUnmoved ? slot.count : 1;
  }
  append_end_records(builder.making(), old, count, directory_size, directory_offset - shift);
  return builder.finish();
}

// Stops at the first part that fails and returns that failure; the parts before it have already
// gone to the sink.
Result<void, Failure> write_tail(const Tail& tail, const DataSink& sink) {
  for (const TailPart& part : tail.parts) {
    auto done = part.data != nullptr ? write_data(*part.data, sink) : sink(part.bytes);
    if (!done) return done;
  }
  return {};
}

}  // namespace pkzip
