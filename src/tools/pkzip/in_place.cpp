#include "tools/pkzip/in_place.h"

#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tools/pkzip/new_entry.h"
#include "tools/pkzip/new_tail.h"
#include "tools/pkzip/undo_record.h"
#include "tools/pkzip/write_steps.h"
#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

namespace {

std::optional<Bytes> read_whole_file(int fd, std::uint64_t size) {
  return size == 0 ? Bytes{} : read_at(fd, 0, size);
}

// Every record kept where it is, the replaced one's place taken by the new entry.
Bytes build_in_place_tail(const InPlaceRequest& request, const Bytes& content) {
  const std::vector<CentralRecord>& records = *request.index->records;
  const std::optional<std::size_t>& replaced = request.cut.replaced;
  TailRequest tail{.index = request.index, .slots = {}, .sources = {}, .start = request.cut.cut};
  tail.sources.push_back(EntrySource{
      .name = request.name,
      .content = content,
      .mtime = request.file_status.st_mtime,
      .mode = request.file_status.st_mode,
      .replaced = replaced ? &records[*replaced] : nullptr,
  });
  tail.slots.reserve(records.size() + 1);
  for (std::size_t at = 0; at < records.size(); ++at) {
    if (replaced == at) {
      tail.slots.push_back({.kind = DirectorySlot::Kind::kAdded, .at = 0, .offset = 0});
    } else {
      tail.slots.push_back(
          {.kind = DirectorySlot::Kind::kKept, .at = at, .offset = records[at].local_offset});
    }
  }
  if (!replaced) tail.slots.push_back({.kind = DirectorySlot::Kind::kAdded, .at = 0, .offset = 0});
  return build_tail(tail);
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
  const Bytes tail = build_in_place_tail(request, *content);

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
