#include "tools/pkzip/undo_record.h"

#include <zlib.h>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/pkzip/write_steps.h"

namespace pkzip {

namespace {

constexpr std::string_view kUndoMagic = "PKZUNDO2";
constexpr std::string_view kUndoSuffix = ".pkzip-undo";
constexpr std::size_t kHeaderSize = 52;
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

std::uint32_t checksum(const unsigned char* bytes, std::size_t count) {
  return undo_checksum(bytes, count);
}

Bytes encode(const UndoRecord& record) {
  Bytes bytes;
  bytes.reserve(kHeaderSize + record.tail.size() + kCrcSize);
  append_bytes(bytes, kUndoMagic);
  append_little_endian(bytes, record.inode, 8);
  append_little_endian(bytes, record.old_length, 8);
  append_little_endian(bytes, record.cut, 8);
  append_little_endian(bytes, record.tail.size(), 8);
  append_little_endian(bytes, record.new_length, 8);
  append_little_endian(bytes, record.new_tail_crc, 4);
  bytes.insert(bytes.end(), record.tail.begin(), record.tail.end());
  append_little_endian(bytes, checksum(bytes.data(), bytes.size()), 4);
  return bytes;
}

std::optional<UndoRecord> decode(const Bytes& bytes) {
  if (bytes.size() < kHeaderSize + kCrcSize || !has_magic(bytes.data(), kUndoMagic)) {
    return std::nullopt;
  }
  UndoRecord record;
  record.new_length = little_endian(bytes.data() + 40, 8);
  record.new_tail_crc = static_cast<std::uint32_t>(little_endian(bytes.data() + 48, 4));
  record.inode = static_cast<ino_t>(little_endian(bytes.data() + 8, 8));
  record.old_length = little_endian(bytes.data() + 16, 8);
  record.cut = little_endian(bytes.data() + 24, 8);
  const std::uint64_t saved = little_endian(bytes.data() + 32, 8);
  if (saved != bytes.size() - kHeaderSize - kCrcSize || record.cut > record.old_length ||
      record.old_length - record.cut != saved) {
    return std::nullopt;
  }
  const std::size_t crc_at = bytes.size() - kCrcSize;
  if (little_endian(bytes.data() + crc_at, 4) != checksum(bytes.data(), crc_at)) {
    return std::nullopt;
  }
  record.tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(kHeaderSize),
                     bytes.begin() + static_cast<std::ptrdiff_t>(crc_at));
  return record;
}

// The record's bytes; nothing with errno ENOENT when there is none.
std::optional<Bytes> read_record(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<Bytes> bytes;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    bytes =
        status.st_size == 0 ? Bytes{} : read_at(fd, 0, static_cast<std::uint64_t>(status.st_size));
    if (!bytes) errno = EIO;
  } else {
    errno = EINVAL;
  }
  const int error = errno;
  close(fd);
  errno = error;
  return bytes;
}

}  // namespace

std::filesystem::path undo_path(const std::filesystem::path& target) {
  return folder_of(target) / ("." + target.filename().string() + std::string(kUndoSuffix));
}

bool write_undo(const std::filesystem::path& target, const UndoRecord& record) {
  const std::filesystem::path path = undo_path(target);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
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

namespace {

// Whether the archive open as fd already holds the whole new tail the record announces.
bool finished(int fd, const UndoRecord& record) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || static_cast<std::uint64_t>(status.st_size) != record.new_length ||
      record.new_length < record.cut) {
    return false;
  }
  const std::uint64_t count = record.new_length - record.cut;
  const auto tail = count == 0 ? std::optional<Bytes>(Bytes{}) : read_at(fd, record.cut, count);
  return tail && checksum(tail->data(), tail->size()) == record.new_tail_crc;
}

}  // namespace

std::uint32_t undo_checksum(const unsigned char* bytes, std::size_t count) {
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(count)));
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

Recovery recover(const std::filesystem::path& target, int fd) {
  const std::optional<Bytes> bytes = read_record(undo_path(target));
  if (!bytes) return errno == ENOENT ? Recovery::kNone : Recovery::kFailed;
  const std::optional<UndoRecord> record = decode(*bytes);
  struct stat status {};
  const bool belongs =
      record && fd >= 0 && fstat(fd, &status) == 0 && status.st_ino == record->inode;
  if (belongs && finished(fd, *record)) {
    return remove_undo(target) ? Recovery::kFinished : Recovery::kFailed;
  }
  if (belongs && !apply_undo(fd, *record)) return Recovery::kFailed;
  if (!remove_undo(target)) return Recovery::kFailed;
  return belongs ? Recovery::kRestored : Recovery::kDiscarded;
}

}  // namespace pkzip
