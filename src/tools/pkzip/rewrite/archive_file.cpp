/*
 * Backs a libzip source with the locked archive for reading and a separate copy in the same folder
 * for writing. libzip drives both through one callback: reads come from the old file through a
 * buffer, writes gather in a second buffer and go to the copy. The commit gives the copy its owner
 * and mode, syncs it and puts it under the archive's name. Until then the copy has no name where
 * the system allows that, and otherwise a temporary one; a rollback, a refusal or the destructor
 * discards it.
 */
#include "tools/pkzip/rewrite/archive_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tools/pkzip/folder.h"
#include "tools/pkzip/partial_copies.h"
#include "tools/pkzip/rewrite/removal_on_signal.h"
#include "tools/pkzip/write_steps.h"

namespace pkzip {

namespace {

constexpr int kTempAttempts = 100;
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::string_view kProcFds = "/proc/self/fd/";

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The mode a new archive gets: what a created file gets under the process's umask.
mode_t new_file_mode() {
  // umask() tells the mask only by replacing it, so it is set to 0 and put back at once; a mask of
  // 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

ArchiveFile::ArchiveFile(std::filesystem::path target) : target_(std::move(target)) {}

ArchiveFile::~ArchiveFile() {
  discard_temp();
  if (read_fd_ >= 0) close(read_fd_);
  if (sourced_) zip_error_fini(&error_);
}

bool ArchiveFile::open(int locked_fd) {
  // No descriptor means no archive yet, which is no failure: the run will make one.
  if (locked_fd < 0) return true;
  // The duplicate is closed on its own, but it shares its file offset with the caller's
  // descriptor; pread in read() leaves that offset alone.
  read_fd_ = fcntl(locked_fd, F_DUPFD_CLOEXEC, 0);
  if (read_fd_ < 0 || fstat(read_fd_, &status_) != 0) return false;
  if (!S_ISREG(status_.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return true;
}

// The source holds a bare pointer to this object, so the object must outlive it. The error state
// is set up once, however often a source is made, and the destructor releases it only if that
// happened.
zip_source_t* ArchiveFile::make_source(zip_error_t* error) {
  if (!sourced_) zip_error_init(&error_);
  sourced_ = true;
  return zip_source_function_create(&ArchiveFile::callback, this, error);
}

zip_int64_t ArchiveFile::callback(void* self, void* data, zip_uint64_t length,
                                  zip_source_cmd_t command) {
  return static_cast<ArchiveFile*>(self)->handle(data, length, command);
}

zip_int64_t ArchiveFile::fail(int zip_code, int system_code) {
  zip_error_set(&error_, zip_code, system_code);
  return -1;
}

zip_int64_t ArchiveFile::handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_OPEN:
      read_position_ = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return read(data, length);
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      // libzip takes ZIP_ER_READ with ENOENT as an archive that does not exist yet, which it may
      // create; another pair of codes would count as a failed read.
      if (!exists()) return fail(ZIP_ER_READ, ENOENT);
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      stat->size = static_cast<zip_uint64_t>(status_.st_size);
      stat->mtime = status_.st_mtime;
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&error_, data, length);
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t position = zip_source_seek_compute_offset(
          read_position_, static_cast<zip_uint64_t>(status_.st_size), data, length, &error_);
      if (position < 0) return -1;
      read_position_ = static_cast<zip_uint64_t>(position);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(read_position_);
    case ZIP_SOURCE_BEGIN_WRITE:
      return begin_write();
    case ZIP_SOURCE_WRITE:
      return write(data, length);
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
      // Buffered bytes belong at the old position, so they must reach the copy before it moves.
      if (seek == nullptr || !flush_writes()) return -1;
      if (lseek(write_fd_, static_cast<off_t>(seek->offset), seek->whence) < 0) {
        return fail(ZIP_ER_SEEK, errno);
      }
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
      // The kernel's position leaves out what is still buffered: with 100 bytes written and 30
      // waiting, the answer must be 130.
      if (!flush_writes()) return -1;
      const off_t position = lseek(write_fd_, 0, SEEK_CUR);
      if (position < 0) return fail(ZIP_ER_TELL, errno);
      return position;
    }
    case ZIP_SOURCE_COMMIT_WRITE:
      return commit_write();
    case ZIP_SOURCE_ROLLBACK_WRITE:
      discard_temp();
      return 0;
    case ZIP_SOURCE_REMOVE:
      if (unlink(target_.c_str()) != 0 && errno != ENOENT) return fail(ZIP_ER_REMOVE, errno);
      return 0;
    default:
      return fail(ZIP_ER_OPNOTSUPP, 0);
  }
}

zip_int64_t ArchiveFile::begin_write() {
  const std::filesystem::path folder = folder_of(target_);
  // An unnamed copy gets its name later through its entry in /proc/self/fd; without that folder it
  // could not be linked, so a named copy is made instead.
  if (!named_temp_forced() && access(kProcFds.data(), X_OK) == 0) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0 && flock(fd, LOCK_EX) == 0) {
      write_fd_ = fd;
      return 0;
    }
    // These three errors are taken to mean that unnamed files are not supported here, and lead to
    // the named copy. Any other error, or a failed lock, ends the write.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
      write_errno_ = errno;
      if (fd >= 0) close(fd);
      return fail(ZIP_ER_TMPOPEN, write_errno_);
    }
  }
  // The file system has no O_TMPFILE: a named copy from the start.
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string name = (folder / (partial_prefix(target_) + "XXXXXX")).string();
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      write_errno_ = errno;
      return fail(ZIP_ER_TMPOPEN, errno);
    }
    // A run cleaning up may have taken this name for a stale one between the create and the
    // lock; the name then no longer leads to this file.
    struct stat opened {};
    struct stat named {};
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &opened) != 0 || lstat(name.c_str(), &named) != 0 ||
        !same_file(opened, named)) {
      close(fd);
      continue;
    }
    write_fd_ = fd;
    temp_ = name;
    remove_on_signal(temp_);
    return 0;
  }
  return fail(ZIP_ER_TMPOPEN, EEXIST);
}

zip_int64_t ArchiveFile::read(void* data, zip_uint64_t length) {
  const zip_uint64_t buffer_end = read_buffer_offset_ + read_buffer_.size();
  // Refills unless the whole request lies in the buffer. With bytes 0 to 1048575 held, a read of
  // 30 at 1048570 would end at 1048600, so the buffer is filled anew from 1048570.
  if (read_position_ < read_buffer_offset_ || read_position_ + length > buffer_end) {
    read_buffer_.resize(std::max<std::size_t>(kBufferSize, length));
    const ssize_t got = pread(read_fd_, read_buffer_.data(), read_buffer_.size(),
                              static_cast<off_t>(read_position_));
    if (got < 0) {
      read_buffer_.clear();
      return fail(ZIP_ER_READ, errno);
    }
    read_buffer_.resize(static_cast<std::size_t>(got));
    read_buffer_offset_ = read_position_;
  }
  const zip_uint64_t available = read_buffer_offset_ + read_buffer_.size() - read_position_;
  // Near the end of the file the refill comes back short, so fewer bytes than asked are given, and
  // 0 at the end itself.
  const zip_uint64_t count = std::min(length, available);
  std::memcpy(data, read_buffer_.data() + (read_position_ - read_buffer_offset_), count);
  read_position_ += count;
  return static_cast<zip_int64_t>(count);
}

// Reports the full length as soon as the bytes are buffered, so a disk error may show only at a
// later write, seek, tell or commit.
zip_int64_t ArchiveFile::write(const void* data, zip_uint64_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  write_buffer_.insert(write_buffer_.end(), bytes, bytes + length);
  if (write_buffer_.size() >= kBufferSize && !flush_writes()) return -1;
  return static_cast<zip_int64_t>(length);
}

bool ArchiveFile::flush_writes() {
  std::size_t done = 0;
  while (done < write_buffer_.size()) {
    const ssize_t put =
        ::write(write_fd_, write_buffer_.data() + done, write_buffer_.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      write_errno_ = errno;
      write_buffer_.clear();
      fail(ZIP_ER_WRITE, errno);
      return false;
    }
    // A write may take only part of the buffer; the loop goes on from there.
    done += static_cast<std::size_t>(put);
  }
  write_buffer_.clear();
  return true;
}

// Drops the copy and keeps a sentence for the user beside libzip's error. The caller passes the
// errno in, because the calls in discard_temp() may change it.
zip_int64_t ArchiveFile::refuse(Message clause, int system_code) {
  refusal_ = message_text(clause, {.reason = owner_error_});
  discard_temp();
  return fail(ZIP_ER_WRITE, system_code);
}

zip_int64_t ArchiveFile::keep_owner_and_mode() {
  if (!exists()) {
    if (fchmod(write_fd_, new_file_mode()) == 0) return 0;
    write_errno_ = errno;
    return fail(ZIP_ER_WRITE, errno);
  }
  // The owner first: a change of owner clears the set-user and set-group bits.
  if (fchown(write_fd_, status_.st_uid, status_.st_gid) != 0) {
    const int error = errno;
    owner_error_ = std::strerror(error);
    return refuse(Message::kCopyOwnerNotKept, error);
  }
  // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100640 becomes
  // 0640.
  if (fchmod(write_fd_, static_cast<mode_t>(status_.st_mode & 07777)) != 0) {
    write_errno_ = errno;
    return fail(ZIP_ER_WRITE, errno);
  }
  return 0;
}

// Compares device and inode of what the name leads to now with the file opened at the start,
// without following a link. A missing name is right only when there was no archive to begin with.
bool ArchiveFile::still_the_archive() {
  struct stat named {};
  if (fstatat(AT_FDCWD, target_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT && !exists();
  }
  return exists() && same_file(named, status_);
}

// linkat never replaces an existing name, so it can publish a new archive directly, but not update
// an old one. For that the copy first gets a name of its own, and rename then swaps it in as one
// step, so the archive's name leads to the old file or the new one throughout.
zip_int64_t ArchiveFile::put_in_place() {
  const Message replaced = exists() ? Message::kArchiveReplaced : Message::kArchiveMadeMeanwhile;
  const std::string self = std::string(kProcFds) + std::to_string(write_fd_);
  if (temp_.empty() && !exists()) {
    // A new archive is named at once, and never over a file that turned up meanwhile.
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return 0;
    }
    if (errno == EEXIST) return refuse(replaced, EEXIST);
    write_errno_ = errno;
    return fail(ZIP_ER_RENAME, errno);
  }
  // The one name first, which the next run looks for; random ones only when a file that is
  // not the user's to remove holds it.
  for (int attempt = 0; temp_.empty() && attempt < kTempAttempts; ++attempt) {
    const std::string suffix =
        attempt == 0 ? std::string(named_partial_suffix()) : partial_suffix();
    const std::filesystem::path name = folder_of(target_) / (partial_prefix(target_) + suffix);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = name;
      remove_on_signal(temp_);
      step_done(WriteStep::kCopyNamed);
    } else if (errno != EEXIST) {
      write_errno_ = errno;
      return fail(ZIP_ER_RENAME, errno);
    }
  }
  if (temp_.empty()) return fail(ZIP_ER_RENAME, EEXIST);
  // Checked right before the rename, which would replace whatever file holds the name.
  if (!still_the_archive()) return refuse(replaced, EEXIST);
  // Once renamed, the name is the archive's: a signal must not find it still marked for removal.
  const TerminationHeld held;
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    write_errno_ = errno;
    return fail(ZIP_ER_RENAME, errno);
  }
  // With the name forgotten, a later discard_temp() has nothing to unlink.
  temp_.clear();
  release_on_signal();
  return 0;
}

// The order matters: contents, owner and mode are synced before the copy takes the archive's name,
// so a crash cannot leave that name on a half-written file. The folder is synced last, to make the
// new name itself last.
zip_int64_t ArchiveFile::commit_write() {
  if (!flush_writes()) return -1;
  if (keep_owner_and_mode() != 0) return -1;
  if (fsync(write_fd_) != 0) {
    write_errno_ = errno;
    return fail(ZIP_ER_WRITE, errno);
  }
  step_done(WriteStep::kCopyFlushed);
  if (put_in_place() != 0) return -1;
  close(write_fd_);
  // Marks the copy as handed over, so the destructor's discard_temp() leaves it alone.
  write_fd_ = -1;
  if (!sync_folder_of(target_)) {
    write_errno_ = errno;
    return fail(ZIP_ER_WRITE, errno);
  }
  return 0;
}

void ArchiveFile::discard_temp() {
  write_buffer_.clear();
  if (write_fd_ < 0) return;
  // Unlinked before the signal handlers are released, so a signal in between still finds the name
  // marked for removal. A copy without a name vanishes when its descriptor is closed.
  if (!temp_.empty()) unlink(temp_.c_str());
  release_on_signal();
  close(write_fd_);
  write_fd_ = -1;
  temp_.clear();
}

}  // namespace pkzip
