#include "tools/pkzip/undo_recovery.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/pkzip/undo_record.h"

namespace pkzip {

namespace {

// Why a record is not acted on: a clause of the message table.
using Doubt = Message;

struct ArchiveState {
  bool exists = false;
  struct stat status {};
};

// The doubts that the record's file itself raises, whatever it holds.
std::optional<Doubt> doubt_of_file(const struct stat& record, const ArchiveState& archive) {
  if (S_ISLNK(record.st_mode)) return Message::kRecordIsLink;
  if (!S_ISREG(record.st_mode)) return Message::kRecordNotRegular;
  const bool owned =
      record.st_uid == geteuid() || (archive.exists && record.st_uid == archive.status.st_uid);
  if (!owned) return Message::kRecordOtherOwner;
  if ((record.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Message::kRecordOpenToOthers;
  return std::nullopt;
}

// Whether the bytes in front of the record's cut are still those its proof names; the error
// when they cannot be read. Fewer than the proof needs never match.
Result<bool> proof_holds(int fd, const UndoRecord& record) {
  const Result<Proof> proof = proof_before(fd, record.cut);
  if (!proof) {
    if (proof.error().number == EINVAL) return false;
    return proof.error();
  }
  return *proof == Proof{.length = record.proof_length, .crc = record.proof_crc};
}

// Whether the record belongs to the archive as it is, whose length may reach longest: nothing
// when it does; the error when the archive cannot be read to tell. A read that fails never
// counts as a mismatch, which would drop the only record of an archive half written.
Result<std::optional<Doubt>> doubt_of_place(int fd, const UndoRecord& record,
                                            const ArchiveState& archive, std::uint64_t longest) {
  const auto length = static_cast<std::uint64_t>(archive.status.st_size);
  if (length < record.cut || length > longest) return std::optional<Doubt>(Message::kRecordLength);
  const Result<bool> holds = proof_holds(fd, record);
  if (!holds) return holds.error();
  if (!*holds) return std::optional<Doubt>(Message::kRecordProof);
  return std::optional<Doubt>();
}

// The same for a record that names its archive's device and inode.
Result<std::optional<Doubt>> doubt_of_fit(int fd, const UndoRecord& record,
                                          const ArchiveState& archive) {
  if (!archive.exists) return std::optional<Doubt>(Message::kRecordNoArchive);
  if (archive.status.st_dev != record.device || archive.status.st_ino != record.inode) {
    return std::optional<Doubt>(Message::kRecordOtherFile);
  }
  return doubt_of_place(fd, record, archive, std::max(record.old_length, record.new_length));
}

// Whether the archive holds all its bytes from begin to end and their CRC-32 is crc; the
// error when they cannot be read. Read in pieces: a record names ranges as long as the
// archive.
Result<bool> range_matches(int fd, const ArchiveState& archive, std::uint64_t begin,
                           std::uint64_t end, std::uint32_t crc) {
  constexpr std::uint64_t kPiece = std::uint64_t{256} << 10;
  if (static_cast<std::uint64_t>(archive.status.st_size) < end) return false;
  std::uint32_t sum = crc32_start();
  for (std::uint64_t at = begin; at < end; at += kPiece) {
    const Result<Bytes> piece = read_at(fd, at, std::min(kPiece, end - at));
    if (!piece) return piece.error();
    sum = crc32_on(sum, *piece);
  }
  return sum == crc;
}

// Whether the archive already holds the whole new tail the record announces, perhaps with
// more bytes behind it that its cut did not reach.
Result<bool> finished(int fd, const UndoRecord& record, const ArchiveState& archive) {
  return range_matches(fd, archive, record.cut, record.new_length, record.new_tail_crc);
}

// Cuts the archive to length where it is longer; the error when that fails.
Status cut_to(int fd, const ArchiveState& archive, std::uint64_t length) {
  if (static_cast<std::uint64_t>(archive.status.st_size) <= length) return {};
  if (ftruncate(fd, static_cast<off_t>(length)) != 0) return SystemError{errno};
  return {};
}

// The record file, opened without following a link and without waiting on a pipe.
struct OpenedRecord {
  int fd = -1;
  struct stat status {};
  int open_error = 0;  // why fd is -1
};

// The error when it cannot be opened; ENOENT when there is none. A record that cannot be
// opened but whose status can be taken has fd -1.
Result<OpenedRecord> open_record(const std::filesystem::path& path) {
  OpenedRecord opened;
  opened.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (opened.fd >= 0 && fstat(opened.fd, &opened.status) == 0) return opened;
  const int error = errno;
  if (opened.fd >= 0) close(opened.fd);
  opened.open_error = error;
  // A link, or a file this user may not read: its status alone says what it is.
  if (error != ENOENT &&
      fstatat(AT_FDCWD, path.c_str(), &opened.status, AT_SYMLINK_NOFOLLOW) == 0) {
    opened.fd = -1;
    return opened;
  }
  return SystemError{error};
}

using Outcome = Result<Recovered, Failure>;

Failure failed(int error) {
  return failure(Message::kCannotRestore, {.error = error});
}

Failure failed(const Status& status) {
  return failed(status.error().number);
}

// A host path as one word of a shell command line.
std::string shell_word(const std::string& path) {
  std::string word = "'";
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// A record that cannot be trusted stays where it is; the failure names it, and the command
// that removes it.
Failure distrusted(const std::filesystem::path& target, Doubt doubt) {
  const std::string record = undo_path(target).string();
  const std::string command = shell_word(record);
  return failure(Message::kUntrustedRecord,
                 {.record = record, .command = command, .clause = doubt});
}

// A record that fails: removed when it is the user's own and cannot belong, else kept.
Outcome failing(const std::filesystem::path& target, const struct stat& record, Doubt doubt,
                Recovery removed) {
  if (record.st_uid != geteuid()) return distrusted(target, doubt);
  if (const Status removing = remove_undo(-1, target, UndoForm::kFile); !removing) {
    return failed(removing);
  }
  return Recovered{.outcome = removed, .reason = doubt};
}

// Acts on a whole record that proves it belongs: the update it names is finished, or undone.
Outcome act_on(const std::filesystem::path& target, int fd, const UndoRecord& record,
               const ArchiveState& archive, UndoForm form) {
  const Result<bool> done = finished(fd, record, archive);
  if (!done) return failed(done.error().number);
  if (*done) {
    if (const Status cutting = cut_to(fd, archive, record.new_length); !cutting) {
      return failed(cutting);
    }
    if (const Status removing = remove_undo(fd, target, form); !removing) return failed(removing);
    return Recovered{.outcome = Recovery::kFinished};
  }
  if (const Status applying = apply_undo(fd, record); !applying) return failed(applying);
  if (const Status removing = remove_undo(fd, target, form); !removing) return failed(removing);
  return Recovered{.outcome = Recovery::kRestored};
}

// Removes the attribute record once the archive is as outcome says.
Outcome removed_attribute(const std::filesystem::path& target, int fd, Recovery outcome,
                          Doubt reason = Message::kRecordUnknown) {
  if (const Status removing = remove_undo(fd, target, UndoForm::kAttribute); !removing) {
    return failed(removing);
  }
  return Recovered{.outcome = outcome, .reason = reason};
}

// An attribute record whose saved bytes lie in the archive past its ends. Whatever a crash
// kept, one of these holds, and the first that does is acted on: the new tail is whole (the
// archive is cut to its new length); the old tail is still in place, as when the first flush
// did not finish and no byte of the archive had changed yet (cut to its old length); or the
// saved bytes are whole, and go back. The archive comes out of each as the old or the new one of
// the update the record names, made only of its own bytes, so a record on a file from elsewhere can
// do no more than that either.
Outcome recover_saved_in_archive(const std::filesystem::path& target, int fd,
                                 const DecodedRecord& decoded, const ArchiveState& archive) {
  UndoRecord record = decoded.record;
  const std::uint64_t saved = record.old_length - record.cut;
  const std::uint64_t saved_end = saved_at(record) + saved;
  if (saved > kMaxSavedInArchive) {
    return removed_attribute(target, fd, Recovery::kStray, Message::kRecordLength);
  }
  const Result<std::optional<Doubt>> doubt = doubt_of_place(fd, record, archive, saved_end);
  if (!doubt) return failed(doubt.error().number);
  if (*doubt) return removed_attribute(target, fd, Recovery::kStray, **doubt);
  // Each case in turn; a read that fails keeps the record for the next run.
  const Result<bool> done = finished(fd, record, archive);
  if (!done) return failed(done.error().number);
  if (*done) {
    if (const Status cutting = cut_to(fd, archive, record.new_length); !cutting) {
      return failed(cutting);
    }
    return removed_attribute(target, fd, Recovery::kFinished);
  }
  const Result<bool> untouched =
      range_matches(fd, archive, record.cut, record.old_length, decoded.saved_crc);
  if (!untouched) return failed(untouched.error().number);
  if (*untouched) {
    if (const Status cutting = cut_to(fd, archive, record.old_length); !cutting) {
      return failed(cutting);
    }
    return removed_attribute(target, fd, Recovery::kDiscarded, Message::kRecordIncomplete);
  }
  const Result<bool> whole =
      range_matches(fd, archive, saved_at(record), saved_end, decoded.saved_crc);
  if (!whole) return failed(whole.error().number);
  if (!*whole) return removed_attribute(target, fd, Recovery::kStray, Message::kRecordIncomplete);
  Result<Bytes> tail = read_at(fd, saved_at(record), saved);
  if (!tail) return failed(tail.error().number);
  record.tail = std::move(*tail);
  if (const Status applying = apply_undo(fd, record); !applying) return failed(applying);
  return removed_attribute(target, fd, Recovery::kRestored);
}

// A record in the archive's attribute: only this archiver sets one, always whole, and whoever
// could set it could write the archive, so a record there that is not whole or does not belong
// is removed, and the run goes on.
Outcome recover_attached(const std::filesystem::path& target, int fd, const Bytes& bytes,
                         const ArchiveState& archive) {
  const DecodedRecord decoded = decode_undo(bytes);
  if (decoded.form == RecordForm::kAttached) {
    return recover_saved_in_archive(target, fd, decoded, archive);
  }
  std::optional<Doubt> doubt;
  Recovery removed = Recovery::kStray;
  if (decoded.form != RecordForm::kRecord) {
    doubt = Message::kRecordIncomplete;
    removed = Recovery::kDiscarded;
  } else {
    const Result<std::optional<Doubt>> fit = doubt_of_fit(fd, decoded.record, archive);
    if (!fit) return failed(fit.error().number);
    doubt = *fit;
  }
  if (!doubt) return act_on(target, fd, decoded.record, archive, UndoForm::kAttribute);
  return removed_attribute(target, fd, removed, *doubt);
}

Outcome recover_from(const std::filesystem::path& target, int fd, const OpenedRecord& opened,
                     const ArchiveState& archive) {
  if (const auto doubt = doubt_of_file(opened.status, archive)) return distrusted(target, *doubt);
  if (opened.fd < 0) return failed(opened.open_error);
  const auto size = static_cast<std::uint64_t>(opened.status.st_size);
  const Result<Bytes> bytes = size == 0 ? Result<Bytes>(Bytes{}) : read_at(opened.fd, 0, size);
  if (!bytes) return failed(bytes.error().number);
  const DecodedRecord decoded = decode_undo(*bytes);
  switch (decoded.form) {
    case RecordForm::kOldFormat:
      return distrusted(target, Message::kRecordOldFormat);
    case RecordForm::kUnknown:
    case RecordForm::kAttached:  // its fields only, without the saved bytes: never a file
      return distrusted(target, Message::kRecordUnknown);
    case RecordForm::kTorn:
      // Torn while being written, before the archive's first byte changed.
      return failing(target, opened.status, Message::kRecordIncomplete, Recovery::kDiscarded);
    case RecordForm::kRecord:
      break;
  }
  const UndoRecord& record = decoded.record;
  const Result<std::optional<Doubt>> doubt = doubt_of_fit(fd, record, archive);
  if (!doubt) return failed(doubt.error().number);
  if (*doubt) return failing(target, opened.status, **doubt, Recovery::kStray);
  return act_on(target, fd, record, archive, UndoForm::kFile);
}

}  // namespace

Result<Recovered, Failure> recover(const std::filesystem::path& target, int fd) {
  ArchiveState archive;
  archive.exists = fd >= 0 && fstat(fd, &archive.status) == 0;
  if (archive.exists) {
    const Result<std::optional<Bytes>> attached = read_undo_attribute(fd);
    if (!attached) return failed(attached.error().number);
    if (*attached) return recover_attached(target, fd, **attached, archive);
  }
  const Result<OpenedRecord> opened = open_record(undo_path(target));
  if (!opened) {
    if (opened.error().number == ENOENT) return Recovered{};
    return failed(opened.error().number);
  }
  Outcome result = recover_from(target, fd, *opened, archive);
  if (opened->fd >= 0) close(opened->fd);
  return result;
}

}  // namespace pkzip
