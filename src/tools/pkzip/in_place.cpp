#include "tools/pkzip/in_place.h"

#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tools/pkzip/new_entry.h"
#include "tools/pkzip/undo_record.h"
#include "tools/pkzip/write_steps.h"
#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

namespace {

std::optional<Bytes> read_whole_file(int fd, std::uint64_t size) {
  return size == 0 ? Bytes{} : read_at(fd, 0, size);
}

// The end records after a new central directory, in the old one's manner: ZIP64 records
// when the old archive had them or the figures need them, and a 16- or 32-bit field left at
// its maximum where the old end record had it so.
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

Bytes build_tail(const InPlaceRequest& request, const Bytes& content) {
  const std::vector<CentralRecord>& records = *request.index->records;
  const std::optional<std::size_t>& replaced = request.cut.replaced;
  const EntrySource source{
      .name = request.name,
      .content = content,
      .mtime = request.file_status.st_mtime,
      .mode = request.file_status.st_mode,
      .replaced = replaced ? &records[*replaced] : nullptr,
  };
  const NewEntry entry = make_entry(source, request.cut.cut);
  // The records lie one after another in the directory as read: the new directory is the old
  // one with the replaced record's bytes exchanged, or the new record put at its end.
  const std::span<const unsigned char> old_directory(*request.index->directory);
  std::size_t front = old_directory.size();  // the old records in front of the new one
  std::size_t back = old_directory.size();   // where the old ones behind it begin
  if (replaced) {
    const std::span<const unsigned char> record = records[*replaced].bytes;
    front = static_cast<std::size_t>(record.data() - old_directory.data());
    back = front + record.size();
  }
  Bytes tail;
  tail.reserve(entry.local.size() + old_directory.size() + entry.central.size() + 128);
  tail.insert(tail.end(), entry.local.begin(), entry.local.end());
  tail.insert(tail.end(), old_directory.begin(), old_directory.begin() + front);
  tail.insert(tail.end(), entry.central.begin(), entry.central.end());
  tail.insert(tail.end(), old_directory.begin() + back, old_directory.end());
  const std::uint64_t count = records.size() + (replaced ? 0 : 1);
  append_end_records(tail, request.index->end, count, tail.size() - entry.local.size(),
                     request.cut.cut + entry.local.size());
  return tail;
}

bool write_tail(int fd, std::uint64_t cut, const Bytes& tail) {
  const std::size_t half = tail.size() / 2;
  if (!write_at(fd, cut, tail.data(), half)) return false;
  step_done(WriteStep::kTailFirstHalf);
  if (!write_at(fd, cut + half, tail.data() + half, tail.size() - half)) return false;
  step_done(WriteStep::kTailComplete);
  if (ftruncate(fd, static_cast<off_t>(cut + tail.size())) != 0) return false;
  step_done(WriteStep::kArchiveCut);
  if (fsync(fd) != 0) return false;
  step_done(WriteStep::kArchiveSynced);
  return true;
}

}  // namespace

std::optional<Failure> update_in_place(const InPlaceRequest& request) {
  const std::uint64_t cut = request.cut.cut;
  const auto content =
      read_whole_file(request.file_fd, static_cast<std::uint64_t>(request.file_status.st_size));
  if (!content) {
    return failure(Message::kCannotReadFile,
                   {.file = request.file_dos, .reason = std::strerror(errno)});
  }
  struct stat archive {};
  if (fstat(request.fd, &archive) != 0) return write_failure(errno, request.archive_dos);
  const Bytes tail = build_tail(request, *content);

  const auto old_length = static_cast<std::uint64_t>(archive.st_size);
  std::optional<Bytes> saved;
  if (cut <= old_length) {
    saved = read_at(request.fd, cut, old_length - cut);
  } else {
    errno = EIO;
  }
  const std::optional<Proof> proof = proof_before(request.fd, cut);
  if (!saved || !proof) return write_failure(errno, request.archive_dos);
  const UndoRecord undo{.device = archive.st_dev,
                        .inode = archive.st_ino,
                        .old_length = old_length,
                        .cut = cut,
                        .tail = std::move(*saved),
                        .new_length = cut + tail.size(),
                        .new_tail_crc = undo_checksum(tail.data(), tail.size()),
                        .proof_length = proof->length,
                        .proof_crc = proof->crc};
  // From the first byte of the undo record to its removal, a Ctrl+C or a terminating
  // signal waits: the archive is never left with half a tail for the next run to mend.
  const TerminationHeld held;
  if (!write_undo(request.target, undo)) return write_failure(errno, request.archive_dos);

  if (!write_tail(request.fd, cut, tail)) {
    const int error = errno;
    if (apply_undo(request.fd, undo) && remove_undo(request.target)) {
      return write_failure(error, request.archive_dos);
    }
    const std::string record = undo_path(request.target).filename().string();
    return failure(
        is_disk_full(error) ? Message::kDiskFullRecordKept : Message::kCannotWriteRecordKept,
        {.archive = request.archive_dos, .reason = std::strerror(error), .record = record});
  }
  if (!remove_undo(request.target)) {
    const std::string record = undo_path(request.target).string();
    return failure(Message::kCannotRemoveRecord,
                   {.reason = std::strerror(errno), .record = record});
  }
  step_done(WriteStep::kUndoRemoved);
  return std::nullopt;
}

}  // namespace pkzip
