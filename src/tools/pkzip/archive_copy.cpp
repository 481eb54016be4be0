#include "tools/pkzip/archive_copy.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tools/pkzip/bytes.h"
#include "tools/pkzip/folder.h"
#include "tools/pkzip/partial_copies.h"
#include "tools/pkzip/removal_on_signal.h"
#include "tools/pkzip/write_steps.h"

namespace pkzip {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::string_view kProcFds = "/proc/self/fd/";

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The mode a new archive gets: what a created file gets under the process's umask.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The file systems whose copy_file_range shares blocks or copies on a server (statfs types).
constexpr std::array<long, 7> kCopyingFileSystems{
    BTRFS_SUPER_MAGIC, XFS_SUPER_MAGIC,
    0xCA451A4E,  // bcachefs
    NFS_SUPER_MAGIC,   SMB2_SUPER_MAGIC, CIFS_SUPER_MAGIC,
    0x2FC12FC1,  // ZFS
};

bool copies_by_itself(int fd) {
  return file_system_among(fd, kCopyingFileSystems);
}

// Errors of copy_file_range that say only that it cannot copy between these files.
bool range_copy_unsupported(int error) {
  return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL ||
         error == EBADF;
}

}  // namespace

ArchiveCopy::ArchiveCopy(std::filesystem::path target, std::string archive_dos,
                         std::optional<struct stat> old)
    : target_(std::move(target)), archive_dos_(std::move(archive_dos)), old_(old) {}

ArchiveCopy::~ArchiveCopy() {
  discard();
}

Result<void, Failure> ArchiveCopy::write_failed(int error) const {
  return write_failure(error, archive_dos_);
}

Result<void, Failure> ArchiveCopy::refused(Message clause, int error) {
  discard();
  return failure(Message::kArchiveRefused,
                 {.archive = archive_dos_, .error = error, .clause = clause});
}

Result<void, Failure> ArchiveCopy::create() {
  const std::filesystem::path folder = folder_of(target_);
  if (!observer().named_copies_only() && access(kProcFds.data(), X_OK) == 0) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0 && flock(fd, LOCK_EX) == 0) {
      fd_ = fd;
      ranges_copied_ = observer().copy_ranges(copies_by_itself(fd_));
      return {};
    }
    const int error = errno;
    if (fd >= 0) close(fd);
    if (fd >= 0 || (error != EOPNOTSUPP && error != EISDIR && error != EINVAL)) {
      return write_failed(error);
    }
  }
  // The file system has no O_TMPFILE: a named copy from the start, under the first name of the
  // list that no file holds.
  for (const std::string_view suffix : kCopySuffixes) {
    const std::string name = (folder / (partial_prefix(target_) + std::string(suffix))).string();
    const int fd =
        ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return write_failed(errno);
    // A run cleaning up may have taken this name for a stale one between the create and the
    // lock; the name then no longer leads to this file.
    struct stat opened {};
    struct stat named {};
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &opened) != 0 || lstat(name.c_str(), &named) != 0 ||
        !same_file(opened, named)) {
      close(fd);
      continue;
    }
    fd_ = fd;
    ranges_copied_ = observer().copy_ranges(copies_by_itself(fd_));
    named_ = name;
    remove_on_signal(named_.string());
    return {};
  }
  return write_failed(EEXIST);
}

Result<void, Failure> ArchiveCopy::append(std::span<const unsigned char> bytes) {
  if (const Status status = write_at(fd_, size_, bytes.data(), bytes.size()); !status) {
    return write_failed(status.error().number);
  }
  size_ += bytes.size();
  return {};
}

Result<void, Failure> ArchiveCopy::copy_by_reading(int fd, std::uint64_t offset,
                                                   std::uint64_t count) {
  Bytes buffer(static_cast<std::size_t>(std::min<std::uint64_t>(count, kBufferSize)));
  while (count > 0) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
    const ssize_t got = pread(fd, buffer.data(), piece, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      return failure(Message::kCannotReadArchive,
                     {.archive = archive_dos_, .error = got == 0 ? EIO : errno});
    }
    if (auto done = append({buffer.data(), static_cast<std::size_t>(got)}); !done) return done;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::uint64_t>(got);
  }
  return {};
}

Result<void, Failure> ArchiveCopy::copy_from(int fd, std::uint64_t offset, std::uint64_t count) {
  while (ranges_copied_ && count > 0) {
    auto in = static_cast<off_t>(offset);
    auto out = static_cast<off_t>(size_);
    const ssize_t copied = copy_file_range(fd, &in, fd_, &out, count, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0 && range_copy_unsupported(errno)) {
      ranges_copied_ = false;
      break;
    }
    if (copied < 0) return write_failed(errno);
    if (copied == 0) {
      return failure(Message::kCannotReadArchive, {.archive = archive_dos_, .error = EIO});
    }
    offset += static_cast<std::uint64_t>(copied);
    count -= static_cast<std::uint64_t>(copied);
    size_ += static_cast<std::uint64_t>(copied);
  }
  if (count == 0) return {};
  return copy_by_reading(fd, offset, count);
}

Result<void, Failure> ArchiveCopy::keep_owner_and_mode() {
  if (!old_) {
    if (fchmod(fd_, new_file_mode()) == 0) return {};
    return write_failed(errno);
  }
  // The owner first: a change of owner clears the set-user and set-group bits.
  if (fchown(fd_, old_->st_uid, old_->st_gid) != 0) {
    return refused(Message::kCopyOwnerNotKept, errno);
  }
  if (fchmod(fd_, static_cast<mode_t>(old_->st_mode & 07777)) != 0) return write_failed(errno);
  return {};
}

bool ArchiveCopy::still_the_archive() const {
  struct stat named {};
  if (fstatat(AT_FDCWD, target_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT && !old_;
  }
  return old_ && same_file(named, *old_);
}

Result<void, Failure> ArchiveCopy::name_copy() {
  const std::string self = std::string(kProcFds) + std::to_string(fd_);
  // The first name of the list that no file holds, which the next run looks for.
  for (const std::string_view suffix : kCopySuffixes) {
    if (!named_.empty()) break;
    const std::filesystem::path name =
        folder_of(target_) / (partial_prefix(target_) + std::string(suffix));
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      named_ = name;
      remove_on_signal(named_.string());
      step_done(WriteStep::kCopyNamed);
    } else if (errno != EEXIST) {
      return write_failed(errno);
    }
  }
  if (named_.empty()) return write_failed(EEXIST);
  return {};
}

Result<void, Failure> ArchiveCopy::put_in_place() {
  if (auto done = keep_owner_and_mode(); !done) return done;
  if (fsync(fd_) != 0) return write_failed(errno);
  step_done(WriteStep::kCopyFlushed);
  const Message replaced = old_ ? Message::kArchiveReplaced : Message::kArchiveMadeMeanwhile;
  if (named_.empty() && !old_) {
    // A new archive is named at once, and never over a file that turned up meanwhile.
    const std::string self = std::string(kProcFds) + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      return errno == EEXIST ? refused(replaced) : write_failed(errno);
    }
  } else {
    if (auto done = name_copy(); !done) return done;
    if (!still_the_archive()) return refused(replaced);
    // Once renamed, the name is the archive's: a signal must not find it still marked for
    // removal.
    const TerminationHeld held;
    if (rename(named_.c_str(), target_.c_str()) != 0) return write_failed(errno);
    named_.clear();
    release_on_signal();
  }
  step_done(WriteStep::kCopyReplaced);
  close(fd_);
  fd_ = -1;
  if (const Status status = sync_folder_of(target_); !status) {
    return failure(Message::kUpdatedNotLasting,
                   {.archive = archive_dos_, .error = status.error().number});
  }
  return {};
}

void ArchiveCopy::discard() {
  if (fd_ < 0) return;
  if (!named_.empty()) unlink(named_.c_str());
  release_on_signal();
  close(fd_);
  fd_ = -1;
  named_.clear();
}

}  // namespace pkzip
