/*
 * Changes an archive by overwriting its end: it plans where to cut, builds the complete new tail
 * in memory, saves the old tail in an undo record, then writes. Until the undo record is written,
 * a failure means that the case is not covered and the archive is untouched, so the caller can
 * take another route. After that, a failed write is rolled back from the same record, which is
 * removed only once the old tail is back. The order of these steps is what keeps an interrupted
 * update recoverable, and step_done marks the points reached on the way.
 */
#include "tools/pkzip/in_place_update.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tools/pkzip/central_directory.h"
#include "tools/pkzip/new_entry.h"
#include "tools/pkzip/undo_record.h"
#include "tools/pkzip/write_steps.h"
#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

namespace {

constexpr std::uint64_t kMaxFileSize = std::uint64_t{64} << 20;
constexpr std::uint64_t kMaxDirectorySize = std::uint64_t{256} << 20;

// One possible layout: size is the whole length, signature included, and size_width the width of
// each of the two size fields. So 24 is 4 for the signature, 4 for the CRC and twice 8.
struct Descriptor {
  std::uint64_t size;
  bool signed_record;
  int size_width;
};

// A data descriptor: CRC and the two sizes, 4 or 8 bytes each, with or without a signature.
constexpr Descriptor kDescriptors[] = {
    {12, false, 4},
    {16, true, 4},
    {20, false, 8},
    {24, true, 8},
};

// Shared by the early returns of update_in_place; it may be returned only while the archive's own
// bytes are unchanged.
const InPlaceResult kNotCovered{.outcome = InPlaceOutcome::kNotCovered, .failure = std::nullopt};

// Where an entry ends with its data descriptor; nothing when its local header or its
// descriptor does not agree with its central record.
std::optional<std::uint64_t> entry_end(int fd, const CentralRecord& record,
                                       std::uint64_t directory_offset) {
  const auto local = read_at(fd, record.local_offset, kLocalSize);
  if (!local || !has_magic(local->data(), kLocalMagic)) return std::nullopt;
  // The name and extra lengths come from the local header, since its extra field may differ in
  // length from the central one. With a header at 1000, an 8-byte name, no extra field and 500
  // bytes of data, data_end is 1000 + 30 + 8 + 500 = 1538.
  const std::uint64_t data_end = record.local_offset + kLocalSize +
                                 little_endian(local->data() + 26, 2) +
                                 little_endian(local->data() + 28, 2) + record.compressed_size;
  if ((record.flags & kFlagDataDescriptor) == 0) return data_end;
  const std::uint64_t crc = little_endian(record.bytes.data() + 16, 4);
  // The layouts differ in length, so the gap up to the directory selects at most one. If data ends
  // at 1538 and the directory starts at 1554, the gap of 16 picks the signed form with 4-byte
  // sizes, and its fields must then match the central record.
  for (const Descriptor& descriptor : kDescriptors) {
    if (data_end + descriptor.size != directory_offset) continue;
    const auto bytes = read_at(fd, data_end, descriptor.size);
    if (!bytes) return std::nullopt;
    const unsigned char* fields = bytes->data();
    if (descriptor.signed_record) {
      if (!has_magic(fields, kDescriptorMagic)) return std::nullopt;
      fields += 4;
    }
    if (little_endian(fields, 4) != crc ||
        little_endian(fields + 4, descriptor.size_width) != record.compressed_size) {
      return std::nullopt;
    }
    return directory_offset;
  }
  return std::nullopt;
}

// An empty file gives empty Bytes without a read, which keeps it distinct from nothing, the sign
// of a failed read.
std::optional<Bytes> read_whole_file(int fd, std::uint64_t size) {
  return size == 0 ? Bytes{} : read_at(fd, 0, size);
}

// The end records after a new central directory, in the old one's manner: ZIP64 records
// when the old archive had them or the figures need them, and a 16- or 32-bit field left at
// its maximum where the old end record had it so.
void append_end_records(Bytes& tail, const ArchiveEnd& old, std::uint64_t count,
                        std::uint64_t directory_size, std::uint64_t directory_offset) {
  // Reaching the maximum is enough, because that value in a field means "see the ZIP64 record": a
  // count of 65535 already needs one.
  const bool zip64 = old.end64_offset.has_value() || count >= kMax16 || directory_size >= kMax32 ||
                     directory_offset >= kMax32;
  const unsigned char* old_fields = old.end_record.data();
  const auto put = [&](std::uint64_t value, int old_at, int width) {
    const std::uint64_t max = width == 2 ? kMax16 : kMax32;
    // The second condition keeps the old style even for small figures: if the old count field was
    // at its maximum beside a ZIP64 record, a new count of 3 is still written there as 65535, and
    // the ZIP64 record holds the 3.
    const bool saturated =
        value >= max || (old.end64_offset && little_endian(old_fields + old_at, width) == max);
    append_little_endian(tail, saturated ? max : value, width);
  };
  if (zip64) {
    // The ZIP64 record directly follows the directory, so its offset is the directory's end; the
    // locator below points to it.
    const std::uint64_t record_offset = directory_offset + directory_size;
    append_bytes(tail, kEnd64Magic);
    append_little_endian(tail, kEnd64RecordLength, 8);
    if (old.end64_offset) {
      // Bytes 12 to 15 are the two version fields, carried over from the old record.
      tail.insert(tail.end(), old.end64_record.begin() + 12, old.end64_record.begin() + 16);
    } else {
      append_little_endian(tail, (3 << 8) | kVersionZip64, 2);
      append_little_endian(tail, kVersionZip64, 2);
    }
    append_little_endian(tail, 0, 4);  // this disk
    append_little_endian(tail, 0, 4);  // the central directory's disk
    append_little_endian(tail, count, 8);
    append_little_endian(tail, count, 8);
    append_little_endian(tail, directory_size, 8);
    append_little_endian(tail, directory_offset, 8);
    append_bytes(tail, kEnd64LocatorMagic);
    append_little_endian(tail, 0, 4);
    append_little_endian(tail, record_offset, 8);
    append_little_endian(tail, 1, 4);  // disks
  }
  append_bytes(tail, kEndMagic);
  append_little_endian(tail, 0, 2);
  append_little_endian(tail, 0, 2);
  put(count, 8, 2);
  put(count, 10, 2);
  put(directory_size, 12, 4);
  put(directory_offset, 16, 4);
  append_little_endian(tail, old.comment.size(), 2);
  tail.insert(tail.end(), old.comment.begin(), old.comment.end());
}

// Whether the archive's end is one the in-place update covers.
bool end_covered(const ArchiveEnd& end) {
  if (!end.single_disk) return false;
  if (!end.end64_offset) return true;
  // The record must have the plain fixed length, and record, locator and end record must adjoin.
  // append_end_records writes just those parts, so extra data in or between them would be lost.
  return little_endian(end.end64_record.data() + 4, 8) == kEnd64RecordLength &&
         *end.end64_offset + kEnd64Size + kEnd64LocatorSize == end.end_offset;
}

// What plan_update settles before anything is written. replaced is an index into records, set
// exactly when the request replaces an entry; cut is the first archive offset that will be
// overwritten.
struct Plan {
  std::vector<CentralRecord> records;
  std::optional<std::size_t> replaced;
  std::uint64_t cut = 0;
};

std::optional<Plan> plan_update(const InPlaceRequest& request) {
  const ArchiveEnd& end = *request.end;
  if (!end_covered(end) || end.directory_size > kMaxDirectorySize ||
      static_cast<std::uint64_t>(request.file_status.st_size) >= kMaxFileSize) {
    return std::nullopt;
  }
  const auto directory = end.directory_size == 0
                             ? std::optional<Bytes>(Bytes{})
                             : read_at(request.fd, end.directory_offset, end.directory_size);
  if (!directory) return std::nullopt;
  auto records = parse_central_directory(*directory, end.entry_count);
  if (!records) return std::nullopt;
  Plan plan{.records = std::move(*records), .replaced = std::nullopt, .cut = end.directory_offset};
  std::optional<std::size_t> last;
  // Directory order need not be file order, so the last entry is the one with the highest local
  // offset: offsets 0, 900, 400 make index 1 the last. A record sharing the highest offset so far
  // ends the plan, as the last entry would be ambiguous.
  for (std::size_t index = 0; index < plan.records.size(); ++index) {
    const CentralRecord& record = plan.records[index];
    if (record.disk != 0 || record.local_offset >= end.directory_offset) return std::nullopt;
    if (last && record.local_offset == plan.records[*last].local_offset) return std::nullopt;
    if (!last || record.local_offset > plan.records[*last].local_offset) last = index;
    if (request.replaces && record.name == request.name) {
      if (plan.replaced) return std::nullopt;  // the name is held twice
      plan.replaced = index;
    }
  }
  // An empty optional never equals an offset, so an entry whose end cannot be established is
  // refused just like one that leaves a gap. An archive without entries has nothing to check here.
  if (last &&
      entry_end(request.fd, plan.records[*last], end.directory_offset) != end.directory_offset) {
    return std::nullopt;
  }
  if (request.replaces) {
    // Cutting at an entry that is not last would overwrite the data of those behind it.
    if (!plan.replaced || plan.replaced != last) return std::nullopt;
    // Moves the cut back from the directory to the old entry's local header, so the new entry
    // takes its place in the file.
    plan.cut = plan.records[*last].local_offset;
  }
  // The undo record proves what it belongs to by bytes in front of the cut.
  if (plan.cut < kMinProofBytes) return std::nullopt;
  return plan;
}

// Lays out the bytes that go from the cut to the new end of the archive: the new entry, the
// directory, the end records. Kept records are copied byte for byte, which holds because their
// entries lie in front of the cut and do not move.
Bytes build_tail(const InPlaceRequest& request, const Plan& plan, const Bytes& content) {
  const EntrySource source{
      .name = request.name,
      .content = content,
      .mtime = request.file_status.st_mtime,
      .mode = request.file_status.st_mode,
      .replaced = plan.replaced ? &plan.records[*plan.replaced] : nullptr,
  };
  const NewEntry entry = make_entry(source, plan.cut);
  Bytes tail = entry.local;
  for (std::size_t index = 0; index < plan.records.size(); ++index) {
    // The new record takes the replaced one's slot, so the directory's order is kept; an added
    // entry's record goes after the loop, behind the others.
    const Bytes& record = plan.replaced == index ? entry.central : plan.records[index].bytes;
    tail.insert(tail.end(), record.begin(), record.end());
  }
  if (!plan.replaced) tail.insert(tail.end(), entry.central.begin(), entry.central.end());
  const std::uint64_t count = plan.records.size() + (plan.replaced ? 0 : 1);
  // At this point the tail holds just the entry and the directory, so the difference is the
  // directory's size. With a cut at 1000, 600 bytes of entry and 150 of records, the directory has
  // size 150 and offset 1600.
  append_end_records(tail, *request.end, count, tail.size() - entry.local.size(),
                     plan.cut + entry.local.size());
  return tail;
}

// Returns false at the first failing call, with nothing run in between, because the caller reads
// errno straight after. The tail goes out in two writes so that a step can be reported halfway:
// 101 bytes are written as 50 and 51.
bool write_tail(int fd, std::uint64_t cut, const Bytes& tail) {
  const std::size_t half = tail.size() / 2;
  if (!write_at(fd, cut, tail.data(), half)) return false;
  step_done(WriteStep::kTailFirstHalf);
  if (!write_at(fd, cut + half, tail.data() + half, tail.size() - half)) return false;
  step_done(WriteStep::kTailComplete);
  // A new tail shorter than the old one would otherwise leave old bytes behind its end record:
  // with a cut at 1000 and a tail of 3000, an archive of 5000 bytes is cut to 4000.
  if (ftruncate(fd, static_cast<off_t>(cut + tail.size())) != 0) return false;
  step_done(WriteStep::kArchiveCut);
  if (fsync(fd) != 0) return false;
  step_done(WriteStep::kArchiveSynced);
  return true;
}

}  // namespace

InPlaceResult update_in_place(const InPlaceRequest& request) {
  const std::optional<Plan> plan = plan_update(request);
  if (!plan) return kNotCovered;
  const auto content =
      read_whole_file(request.file_fd, static_cast<std::uint64_t>(request.file_status.st_size));
  struct stat archive {};
  if (!content || fstat(request.fd, &archive) != 0) return kNotCovered;
  const Bytes tail = build_tail(request, *plan, *content);

  // The length comes from the file itself, so the saved bytes run from the cut to its very end,
  // with the old end records and comment.
  const auto old_length = static_cast<std::uint64_t>(archive.st_size);
  auto saved = read_at(request.fd, plan->cut, old_length - plan->cut);
  const std::optional<Proof> proof = proof_before(request.fd, plan->cut);
  if (!saved || !proof) return kNotCovered;
  const UndoRecord undo{.device = archive.st_dev,
                        .inode = archive.st_ino,
                        .old_length = old_length,
                        .cut = plan->cut,
                        .tail = std::move(*saved),
                        .new_length = plan->cut + tail.size(),
                        .new_tail_crc = undo_checksum(tail.data(), tail.size()),
                        .proof_length = proof->length,
                        .proof_crc = proof->crc};
  // From the first byte of the undo record to its removal, a Ctrl+C or a terminating
  // signal waits: the archive is never left with half a tail for the next run to mend.
  const TerminationHeld held;
  // Still before the archive's first changed byte, so another route can be taken if the record
  // cannot be written.
  if (!write_undo(request.target, undo)) return kNotCovered;

  if (!write_tail(request.fd, plan->cut, tail)) {
    // Kept at once, since the calls below can overwrite errno and the message needs the write's
    // own error.
    const int error = errno;
    Failure failure = write_failure(error, request.archive_dos);
    // The order matters: if apply_undo fails, the short circuit leaves the record in place, as it
    // then holds the only copy of the old tail. The message is replaced to say so, while the
    // failure's kind stays.
    if (!apply_undo(request.fd, undo) || !remove_undo(request.target)) {
      failure.message =
          (failure.kind == FailureKind::kDiskFull ? "Disk full writing " : "Cannot write ") +
          request.archive_dos + ": " + std::strerror(error) +
          "; the next run of PKZIP restores it from " +
          undo_path(request.target).filename().string();
    }
    return {.outcome = InPlaceOutcome::kFailed, .failure = failure};
  }
  // The new tail is already written and flushed here, so this failure does not mean that the old
  // contents are back.
  if (!remove_undo(request.target)) {
    return {.outcome = InPlaceOutcome::kFailed,
            .failure = Failure{FailureKind::kWriteFailed,
                               "Cannot remove " + undo_path(request.target).string() + ": " +
                                   std::strerror(errno) + "; the next run of PKZIP removes it"}};
  }
  step_done(WriteStep::kUndoRemoved);
  return {.outcome = InPlaceOutcome::kDone, .failure = std::nullopt};
}

}  // namespace pkzip
