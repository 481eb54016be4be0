#include "tools/pkzip/undo_record.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/pkzip/write_steps.h"

namespace pkzip {

namespace {

constexpr std::string_view kUndoMagic = "PKZUNDO3";
constexpr std::string_view kOldUndoMagic = "PKZUNDO2";
constexpr std::string_view kUndoSuffix = ".pkzip-undo";
constexpr std::size_t kHeaderSize = 72;
constexpr std::size_t kCrcSize = 4;

std::filesystem::path folder_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

bool sync_folder(const std::filesystem::path& target) {
  const int fd = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}

Bytes encode(const UndoRecord& record) {
  Bytes bytes;
  bytes.reserve(kHeaderSize + record.tail.size() + kCrcSize);
  append_bytes(bytes, kUndoMagic);
  append_little_endian(bytes, record.device, 8);
  append_little_endian(bytes, record.inode, 8);
  append_little_endian(bytes, record.old_length, 8);
  append_little_endian(bytes, record.cut, 8);
  append_little_endian(bytes, record.tail.size(), 8);
  append_little_endian(bytes, record.new_length, 8);
  append_little_endian(bytes, record.new_tail_crc, 4);
  append_little_endian(bytes, record.proof_length, 8);
  append_little_endian(bytes, record.proof_crc, 4);
  bytes.insert(bytes.end(), record.tail.begin(), record.tail.end());
  append_little_endian(bytes, undo_checksum(bytes.data(), bytes.size()), 4);
  return bytes;
}

// The header's fields in order; ok turns false for good once a field would run past it.
class HeaderCursor {
 public:
  explicit HeaderCursor(const Bytes& bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  std::uint64_t take(std::size_t width) {
    if (!ok_ || bytes_.size() < kHeaderSize || at_ + width > kHeaderSize) {
      ok_ = false;
      return 0;
    }
    const std::uint64_t value = little_endian(bytes_.data() + at_, static_cast<int>(width));
    at_ += width;
    return value;
  }

 private:
  const Bytes& bytes_;
  std::size_t at_ = kUndoMagic.size();
  bool ok_ = true;
};

// Whether bytes begin with magic, or are all of a beginning of it.
bool starts_as(const Bytes& bytes, std::string_view magic) {
  return has_magic(bytes.data(), magic.substr(0, std::min(bytes.size(), magic.size())));
}

}  // namespace

std::uint32_t undo_checksum(const unsigned char* bytes, std::size_t count) {
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(count)));
}

std::optional<Proof> proof_before(int fd, std::uint64_t cut) {
  if (cut < kMinProofBytes) return std::nullopt;
  const std::uint64_t length = std::min(cut, kMaxProofBytes);
  const std::optional<Bytes> bytes = read_at(fd, cut - length, length);
  if (!bytes) return std::nullopt;
  return Proof{.length = length, .crc = undo_checksum(bytes->data(), bytes->size())};
}

DecodedRecord decode_undo(const Bytes& bytes) {
  DecodedRecord decoded;
  if (bytes.size() >= kOldUndoMagic.size() && has_magic(bytes.data(), kOldUndoMagic)) {
    decoded.form = RecordForm::kOldFormat;
    return decoded;
  }
  if (!starts_as(bytes, kUndoMagic)) return decoded;
  decoded.form = RecordForm::kTorn;
  HeaderCursor cursor(bytes);
  UndoRecord& record = decoded.record;
  record.device = static_cast<dev_t>(cursor.take(8));
  record.inode = static_cast<ino_t>(cursor.take(8));
  record.old_length = cursor.take(8);
  record.cut = cursor.take(8);
  const std::uint64_t saved = cursor.take(8);
  record.new_length = cursor.take(8);
  record.new_tail_crc = static_cast<std::uint32_t>(cursor.take(4));
  record.proof_length = cursor.take(8);
  record.proof_crc = static_cast<std::uint32_t>(cursor.take(4));
  if (!cursor.ok() || bytes.size() < kHeaderSize + kCrcSize ||
      saved != bytes.size() - kHeaderSize - kCrcSize || record.cut > record.old_length ||
      record.old_length - record.cut != saved) {
    return decoded;
  }
  const std::size_t crc_at = bytes.size() - kCrcSize;
  if (little_endian(bytes.data() + crc_at, 4) != undo_checksum(bytes.data(), crc_at)) {
    return decoded;
  }
  record.tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(kHeaderSize),
                     bytes.begin() + static_cast<std::ptrdiff_t>(crc_at));
  decoded.form = RecordForm::kRecord;
  return decoded;
}

std::filesystem::path undo_path(const std::filesystem::path& target) {
  return folder_of(target) / ("." + target.filename().string() + std::string(kUndoSuffix));
}

bool write_undo(const std::filesystem::path& target, const UndoRecord& record) {
  const std::filesystem::path path = undo_path(target);
  // A file of that name that turned up since the run looked for one is not ours to overwrite.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  const Bytes bytes = encode(record);
  const std::size_t half = bytes.size() / 2;
  bool written = write_at(fd, 0, bytes.data(), half);
  if (written) step_done(WriteStep::kUndoFirstHalf);
  written = written && write_at(fd, half, bytes.data() + half, bytes.size() - half);
  if (written) step_done(WriteStep::kUndoComplete);
  written = written && fsync(fd) == 0;
  int error = errno;
  close(fd);
  written = written && sync_folder(target);
  if (!written) {
    error = errno;
    unlink(path.c_str());
    errno = error;
    return false;
  }
  step_done(WriteStep::kUndoSynced);
  return true;
}

bool remove_undo(const std::filesystem::path& target) {
  // Not flushed: a record that comes back after a crash finds the update finished, or the
  // old archive put back, and is removed again.
  return unlink(undo_path(target).c_str()) == 0 || errno == ENOENT;
}

bool apply_undo(int fd, const UndoRecord& record) {
  return write_at(fd, record.cut, record.tail.data(), record.tail.size()) &&
         ftruncate(fd, static_cast<off_t>(record.old_length)) == 0 && fsync(fd) == 0;
}

}  // namespace pkzip
