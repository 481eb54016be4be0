#include "tools/pkzip/undo_record.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "tools/pkzip/folder.h"
#include "tools/pkzip/reader.h"
#include "tools/pkzip/write_steps.h"

namespace pkzip {

namespace {

constexpr std::string_view kAttachedMagic = "PKZUNDO4";
constexpr std::string_view kUndoMagic = "PKZUNDO3";
constexpr std::string_view kOldUndoMagic = "PKZUNDO2";
constexpr std::string_view kUndoSuffix = ".pkzip-undo";
constexpr std::size_t kAttachedSize = 52;
constexpr std::size_t kHeaderSize = 72;
constexpr std::size_t kCrcSize = 4;

void append_checksum(Bytes& bytes) {
  append_number(bytes, undo_checksum(bytes.data(), bytes.size()), 4);
}

Bytes encode_attached(const UndoRecord& record) {
  Bytes bytes;
  append_bytes(bytes, kAttachedMagic);
  append_number(bytes, record.old_length, 8);
  append_number(bytes, record.cut, 8);
  append_number(bytes, record.new_length, 8);
  append_number(bytes, record.new_tail_crc, 4);
  append_number(bytes, record.proof_length, 4);
  append_number(bytes, record.proof_crc, 4);
  append_number(bytes, undo_checksum(record.tail.data(), record.tail.size()), 4);
  append_checksum(bytes);
  return bytes;
}

// The attribute record's fields: kAttached when it is whole and its lengths agree, else kTorn.
DecodedRecord decode_attached(const Bytes& bytes) {
  DecodedRecord decoded;
  decoded.form = RecordForm::kTorn;
  if (bytes.size() != kAttachedSize ||
      undo_checksum(bytes.data(), bytes.size() - kCrcSize) !=
          Reader(std::span(bytes).subspan(bytes.size() - kCrcSize)).u32()) {
    return decoded;
  }
  Reader reader(bytes);
  reader.magic(kAttachedMagic);
  UndoRecord& record = decoded.record;
  record.old_length = reader.u64();
  record.cut = reader.u64();
  record.new_length = reader.u64();
  record.new_tail_crc = reader.u32();
  record.proof_length = reader.u32();
  record.proof_crc = reader.u32();
  decoded.saved_crc = reader.u32();
  // Lengths that no update writes, or that would reach past the largest file offset.
  constexpr std::uint64_t kLargest = std::uint64_t{1} << 62;
  if (!reader.ok() || record.cut > record.old_length || record.cut > record.new_length ||
      record.old_length > kLargest || record.new_length > kLargest) {
    return decoded;
  }
  decoded.form = RecordForm::kAttached;
  return decoded;
}

// The record's bytes in three pieces, without a copy of its tail: the header, the tail, and
// the checksum of the two.
struct Encoded {
  Bytes header;
  std::span<const unsigned char> tail;
  Bytes checksum;
  std::size_t size() const { return header.size() + tail.size() + checksum.size(); }
};

Encoded encode(const UndoRecord& record) {
  Encoded encoded;
  Bytes& header = encoded.header;
  append_bytes(header, kUndoMagic);
  append_number(header, record.device, 8);
  append_number(header, record.inode, 8);
  append_number(header, record.old_length, 8);
  append_number(header, record.cut, 8);
  append_number(header, record.tail.size(), 8);
  append_number(header, record.new_length, 8);
  append_number(header, record.new_tail_crc, 4);
  append_number(header, record.proof_length, 8);
  append_number(header, record.proof_crc, 4);
  encoded.tail = record.tail;
  const std::uint32_t crc = crc32_on(undo_checksum(header.data(), header.size()), record.tail);
  append_number(encoded.checksum, crc, 4);
  return encoded;
}

// Writes the bytes from begin to end of the encoded record, at their places in the file.
Status write_range(int fd, const Encoded& encoded, std::size_t begin, std::size_t end) {
  std::size_t at = 0;
  for (const std::span<const unsigned char> piece :
       {std::span<const unsigned char>(encoded.header), encoded.tail,
        std::span<const unsigned char>(encoded.checksum)}) {
    const std::size_t from = std::max(begin, at);
    const std::size_t to = std::min(end, at + piece.size());
    if (from < to) {
      if (Status done = write_at(fd, from, piece.data() + (from - at), to - from); !done)
        return done;
    }
    at += piece.size();
  }
  return {};
}

// Whether bytes begin with magic, or are all of a beginning of it; or whether the place of the
// magic holds zero bytes alone, as where the record's length reached the disk but its first
// block did not (a crash under writeback caching).
bool starts_as(const Bytes& bytes, std::string_view magic) {
  const std::size_t head = std::min(bytes.size(), magic.size());
  if (std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head),
                  [](unsigned char byte) { return byte == 0; })) {
    return true;
  }
  return starts_with_magic(bytes, magic.substr(0, head));
}

}  // namespace

std::uint32_t undo_checksum(const unsigned char* bytes, std::size_t count) {
  return crc32_on(crc32_start(), {bytes, count});
}

Result<Proof> proof_before(int fd, std::uint64_t cut) {
  if (cut < kMinProofBytes) return SystemError{EINVAL};
  const std::uint64_t length = std::min(cut, kMaxProofBytes);
  const Result<Bytes> bytes = read_at(fd, cut - length, length);
  if (!bytes) return bytes.error();
  return Proof{.length = length, .crc = undo_checksum(bytes->data(), bytes->size())};
}

DecodedRecord decode_undo(const Bytes& bytes) {
  if (starts_with_magic(bytes, kAttachedMagic)) return decode_attached(bytes);
  DecodedRecord decoded;
  if (starts_with_magic(bytes, kOldUndoMagic)) {
    decoded.form = RecordForm::kOldFormat;
    return decoded;
  }
  if (!starts_as(bytes, kUndoMagic)) return decoded;
  decoded.form = RecordForm::kTorn;
  if (bytes.size() < kHeaderSize + kCrcSize) return decoded;
  Reader reader(bytes);
  reader.magic(kUndoMagic);
  UndoRecord& record = decoded.record;
  record.device = static_cast<dev_t>(reader.u64());
  record.inode = static_cast<ino_t>(reader.u64());
  record.old_length = reader.u64();
  record.cut = reader.u64();
  const std::uint64_t saved = reader.u64();
  record.new_length = reader.u64();
  record.new_tail_crc = reader.u32();
  record.proof_length = reader.u64();
  record.proof_crc = reader.u32();
  if (!reader.ok() || saved != reader.remaining() - kCrcSize || record.cut > record.old_length ||
      record.old_length - record.cut != saved) {
    return decoded;
  }
  const std::span<const unsigned char> tail = reader.bytes(saved);
  const std::uint32_t crc = reader.u32();
  if (!reader.ok() || crc != undo_checksum(bytes.data(), bytes.size() - kCrcSize)) return decoded;
  record.tail.assign(tail.begin(), tail.end());
  decoded.form = RecordForm::kRecord;
  return decoded;
}

std::filesystem::path undo_path(const std::filesystem::path& target) {
  return folder_of(target) / ("." + target.filename().string() + std::string(kUndoSuffix));
}

namespace {

// Writes the record into the new file fd in two halves, and flushes it.
Status write_halves(int fd, const Encoded& encoded) {
  const std::size_t half = encoded.size() / 2;
  if (Status done = write_range(fd, encoded, 0, half); !done) return done;
  step_done(WriteStep::kUndoFirstHalf);
  if (Status done = write_range(fd, encoded, half, encoded.size()); !done) return done;
  step_done(WriteStep::kUndoComplete);
  if (fsync(fd) != 0) return SystemError{errno};
  return {};
}

// Errors of fsetxattr that say only that the record cannot be an attribute here.
bool attribute_refused(int error) {
  return error == ENOTSUP || error == E2BIG || error == ENOSPC || error == ERANGE ||
         error == EDQUOT || error == EPERM || error == EACCES;
}

// Takes back an attribute record that could not be made whole: the saved bytes are cut off,
// the archive is as it was, and the attribute goes.
void take_back_attached(int fd, const UndoRecord& record) {
  if (ftruncate(fd, static_cast<off_t>(record.old_length)) == 0) {
    fremovexattr(fd, kUndoAttribute);
  }
}

// The record as the archive's attribute, set first, then the saved bytes past the archive's
// ends in two halves, flushed together: false (with no error) when the file system takes no
// such attribute.
Result<bool> write_attached(int fd, const UndoRecord& record) {
  const Bytes value = encode_attached(record);
  if (fsetxattr(fd, kUndoAttribute, value.data(), value.size(), XATTR_CREATE) != 0) {
    if (attribute_refused(errno)) return false;
    return SystemError{errno};
  }
  const std::uint64_t at = saved_at(record);
  const std::size_t half = record.tail.size() / 2;
  Status written = write_at(fd, at, record.tail.data(), half);
  if (written) {
    step_done(WriteStep::kUndoFirstHalf);
    written = write_at(fd, at + half, record.tail.data() + half, record.tail.size() - half);
  }
  if (written) {
    step_done(WriteStep::kUndoComplete);
    if (fsync(fd) != 0) written = SystemError{errno};
  }
  if (!written) {
    take_back_attached(fd, record);
    return written.error();
  }
  return true;
}

Status write_file(const std::filesystem::path& target, const Encoded& encoded) {
  const std::filesystem::path path = undo_path(target);
  // A file of that name that turned up since the run looked for one is not ours to overwrite.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return SystemError{errno};
  Status written = write_halves(fd, encoded);
  // The record's name must last before the archive's first byte changes.
  if (written && !new_names_last_with_file_sync(fd)) written = sync_folder_of(target);
  close(fd);
  if (!written) unlink(path.c_str());
  return written;
}

}  // namespace

Result<UndoForm> write_undo(int fd, const std::filesystem::path& target, const UndoRecord& record) {
  UndoForm form = UndoForm::kFile;
  if (record.tail.size() <= kMaxSavedInArchive && observer().undo_attributes()) {
    const Result<bool> attached = write_attached(fd, record);
    if (!attached) return attached.error();
    if (*attached) form = UndoForm::kAttribute;
  }
  if (form == UndoForm::kFile) {
    if (Status written = write_file(target, encode(record)); !written) return written.error();
  }
  step_done(WriteStep::kUndoSynced);
  return form;
}

Result<std::optional<Bytes>> read_undo_attribute(int fd) {
  // One byte more than a record ever takes: a larger attribute reads as cut short.
  Bytes bytes(kMaxAttachedRecord + 1);
  const ssize_t got = fgetxattr(fd, kUndoAttribute, bytes.data(), bytes.size());
  if (got < 0 && (errno == ENODATA || errno == ENOTSUP)) return std::optional<Bytes>();
  if (got < 0 && errno != ERANGE) return SystemError{errno};
  bytes.resize(got < 0 ? bytes.size() : static_cast<std::size_t>(got));
  return std::optional<Bytes>(std::move(bytes));
}

std::uint64_t saved_at(const UndoRecord& record) {
  return std::max(record.old_length, record.new_length);
}

Status remove_undo(int fd, const std::filesystem::path& target, UndoForm form) {
  if (form == UndoForm::kAttribute) {
    if (fremovexattr(fd, kUndoAttribute) != 0 && errno != ENODATA) return SystemError{errno};
    return {};
  }
  if (unlink(undo_path(target).c_str()) != 0 && errno != ENOENT) return SystemError{errno};
  return {};
}

std::string undo_name(const std::filesystem::path& target, UndoForm form) {
  if (form == UndoForm::kFile) return undo_path(target).string();
  return "the undo record in the attribute " + std::string(kUndoAttribute) + " of " +
         target.string();
}

Status apply_undo(int fd, const UndoRecord& record) {
  if (Status status = write_at(fd, record.cut, record.tail.data(), record.tail.size()); !status) {
    return status;
  }
  if (ftruncate(fd, static_cast<off_t>(record.old_length)) != 0) return SystemError{errno};
  if (fsync(fd) != 0) return SystemError{errno};
  return {};
}

}  // namespace pkzip
