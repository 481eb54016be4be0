#include "tools/pkzip/in_place.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <vector>

#include <unistd.h>

#include "tools/pkzip/entry_data.h"
#include "tools/pkzip/new_entry.h"
#include "tools/pkzip/new_tail.h"
#include "tools/pkzip/undo_record.h"
#include "tools/pkzip/write_steps.h"
#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

namespace {

// Every record kept as it is, the replaced one's place taken by the new entry.
Tail build_in_place_tail(const InPlaceRequest& request, const EntryData& data) {
  const std::vector<CentralRecord>& records = *request.index->records;
  const std::optional<std::size_t>& replaced = request.cut.replaced;
  TailRequest tail{.index = request.index, .slots = {}, .sources = {}, .start = request.cut.cut};
  tail.sources.push_back(EntrySource{
      .name = request.name,
      .data = &data,
      .mtime = request.file_status.st_mtime,
      .mode = request.file_status.st_mode,
      .replaced = replaced ? &records[*replaced] : nullptr,
  });
  // The records in front of the replaced one, its new copy, and those behind it; or all of
  // them and the new record after them.
  const std::size_t split = replaced.value_or(records.size());
  tail.slots.push_back(
      {.kind = DirectorySlot::Kind::kUnmoved, .at = 0, .count = split, .offset = 0});
  tail.slots.push_back({.kind = DirectorySlot::Kind::kAdded, .at = 0, .count = 1, .offset = 0});
  if (replaced) {
    tail.slots.push_back({.kind = DirectorySlot::Kind::kUnmoved,
                          .at = split + 1,
                          .count = records.size() - split - 1,
                          .offset = 0});
  }
  return build_tail(tail);
}

// Writes the tail after the cut, flushes the archive and cuts it to its end, unflushed: the
// cut is journaled before the removal of the undo record that follows it, and until the cut
// lasts the record finds the new tail whole in front of it.
Result<void, Failure> write_in_place(const InPlaceRequest& request, const Tail& tail) {
  const std::uint64_t cut = request.cut.cut;
  const std::uint64_t half = tail.size / 2;
  std::uint64_t written = 0;
  const auto put = [&](std::span<const unsigned char> bytes) -> Result<void, Failure> {
    while (!bytes.empty()) {
      // A piece that crosses the middle is written in two, so that the step is seen there.
      const bool before_half = written < half;
      const std::size_t count =
          before_half
              ? static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), half - written))
              : bytes.size();
      if (const Status status = write_at(request.fd, cut + written, bytes.data(), count); !status) {
        return write_failure(status.error().number, request.archive_dos);
      }
      written += count;
      bytes = bytes.subspan(count);
      if (before_half && written == half) step_done(WriteStep::kTailFirstHalf);
    }
    return {};
  };
  if (auto done = write_tail(tail, put); !done) return done;
  step_done(WriteStep::kTailComplete);
  if (fsync(request.fd) != 0) return write_failure(errno, request.archive_dos);
  step_done(WriteStep::kArchiveSynced);
  if (ftruncate(request.fd, static_cast<off_t>(cut + written)) != 0) {
    return write_failure(errno, request.archive_dos);
  }
  step_done(WriteStep::kArchiveCut);
  return {};
}

// The undo record of the update: the old tail from the cut on, and the proof of the bytes in
// front of it; the error when they cannot be read.
Result<UndoRecord> undo_record_for(const InPlaceRequest& request, const Tail& tail) {
  const std::uint64_t cut = request.cut.cut;
  struct stat archive {};
  if (fstat(request.fd, &archive) != 0) return SystemError{errno};
  const auto old_length = static_cast<std::uint64_t>(archive.st_size);
  if (cut > old_length) return SystemError{EIO};
  Result<Bytes> saved = read_at(request.fd, cut, old_length - cut);
  if (!saved) return saved.error();
  const Result<Proof> proof = proof_before(request.fd, cut);
  if (!proof) return proof.error();
  return UndoRecord{.device = archive.st_dev,
                    .inode = archive.st_ino,
                    .old_length = old_length,
                    .cut = cut,
                    .tail = std::move(*saved),
                    .new_length = cut + tail.size,
                    .new_tail_crc = tail.crc,
                    .proof_length = proof->length,
                    .proof_crc = proof->crc};
}

}  // namespace

Result<void, Failure> update_in_place(const InPlaceRequest& request) {
  auto data = measure_data(request.file_fd, static_cast<std::uint64_t>(request.file_status.st_size),
                           request.file_dos);
  if (!data) return std::move(data.error());
  const Tail tail = build_in_place_tail(request, *data);
  const Result<UndoRecord> undo = undo_record_for(request, tail);
  if (!undo) return write_failure(undo.error().number, request.archive_dos);
  // From the first byte of the undo record to its removal, a Ctrl+C or a terminating
  // signal waits: the archive is never left with half a tail for the next run to mend.
  const TerminationHeld held;
  const Result<UndoForm> form = write_undo(request.fd, request.target, *undo);
  if (!form) return write_failure(form.error().number, request.archive_dos);
  if (auto written = write_in_place(request, tail); !written) {
    const bool put_back =
        apply_undo(request.fd, *undo) && remove_undo(request.fd, request.target, *form);
    if (put_back) return written;
    const Failure& failed = written.error();
    const std::string record = *form == UndoForm::kFile
                                   ? undo_path(request.target).filename().string()
                                   : undo_name(request.target, *form);
    // A failure of no call (the file changed or could not be read) says what it was.
    const std::string reason =
        failed.error == 0 ? message_text(failed.message, failed.fields()) : std::string();
    return failure(failed.message == Message::kDiskFull ? Message::kDiskFullRecordKept
                                                        : Message::kCannotWriteRecordKept,
                   {.archive = request.archive_dos,
                    .reason = reason,
                    .record = record,
                    .error = failed.error});
  }
  if (const Status status = remove_undo(request.fd, request.target, *form); !status) {
    const std::string record = undo_name(request.target, *form);
    return failure(Message::kCannotRemoveRecord,
                   {.record = record, .error = status.error().number});
  }
  step_done(WriteStep::kUndoRemoved);
  return {};
}

}  // namespace pkzip
