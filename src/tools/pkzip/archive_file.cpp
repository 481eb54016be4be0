/*
 * Gives libzip a read and write source over an archive on disk, so that a changed archive is built
 * in a locked temporary file beside the old one and takes its place by a rename. open() comes
 * first, as make_source hands libzip a callback that relies on the descriptor and status it
 * fetched. Reads come from the old file through a buffer, writes gather in a second buffer, and a
 * commit flushes, sets the mode, syncs and renames. A rollback or the destructor removes an
 * uncommitted temporary file, and remove_stale_temps clears those that no run holds locked any
 * more.
 */
#include "tools/pkzip/archive_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pkzip {

namespace {

constexpr std::string_view kTempInfix = ".pkzip-";
constexpr std::size_t kTempRandomSize = 6;
constexpr std::string_view kTempAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kTempAttempts = 100;
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// For a target A.ZIP this gives ".A.ZIP.pkzip-". begin_write and remove_stale_temps must build the
// same prefix, or leftovers would not be found.
std::string temp_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + std::string(kTempInfix);
}

std::string random_suffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  // Both bounds are inclusive, hence the size less one: the last index of the 62 letters and
  // digits is 61.
  std::uniform_int_distribution<std::size_t> pick(0, kTempAlphabet.size() - 1);
  std::string suffix(kTempRandomSize, 'A');
  for (char& c : suffix) c = kTempAlphabet[pick(generator)];
  return suffix;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The mode a new archive gets: what a created file gets under the process's umask.
mode_t new_file_mode() {
  // The mask can be read only by setting it, so it is set to 0 and put back at once. A mask of 022
  // gives 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// A rename outlasts a crash only once the folder that records it has been flushed too.
bool sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

// A bare name such as A.ZIP has no parent path, and an empty path could not be opened as a folder.
std::filesystem::path folder_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

}  // namespace

ArchiveFile::ArchiveFile(std::filesystem::path target) : target_(std::move(target)) {}

ArchiveFile::~ArchiveFile() {
  discard_temp();
  if (read_fd_ >= 0) close(read_fd_);
  if (sourced_) zip_error_fini(&error_);
}

// A missing file counts as success and leaves read_fd_ negative, since the archive may be about to
// be made. On false, errno says why, and for anything but a regular file it is set to EISDIR here.
bool ArchiveFile::open() {
  read_fd_ = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
  if (read_fd_ < 0) return errno == ENOENT;
  if (fstat(read_fd_, &status_) != 0) return false;
  if (!S_ISREG(status_.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return true;
}

// The source keeps a pointer to this object, which must therefore stay at its address and outlive
// the source. sourced_ makes error_ be set up once, and tells the destructor whether there is
// anything to finish.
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
      // libzip takes ZIP_ER_READ with ENOENT to mean that the archive does not exist yet, not that
      // reading failed.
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
      // Nothing is released here: the descriptors and buffers belong to this object and go with
      // its destructor.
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
      // Buffered bytes belong at the old offset, so they must be written before the descriptor
      // moves.
      if (seek == nullptr || !flush_writes()) return -1;
      if (lseek(write_fd_, static_cast<off_t>(seek->offset), seek->whence) < 0) {
        return fail(ZIP_ER_SEEK, errno);
      }
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
      // The descriptor's offset leaves out bytes still in the buffer: with 1000 of them waiting,
      // the position would come out 1000 too low.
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
  const std::string prefix = temp_prefix(target_);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    const std::filesystem::path candidate = folder / (prefix + random_suffix());
    // O_EXCL makes an existing name fail with EEXIST, and another suffix is then tried. The mode
    // stays 0600 until commit_write sets the final one.
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      write_errno_ = errno;
      return fail(ZIP_ER_TMPOPEN, errno);
    }
    // A run cleaning up may have taken this name for a stale one between the create and the
    // lock; the name then no longer leads to this file.
    struct stat opened {};
    struct stat named {};
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &opened) != 0 ||
        stat(candidate.c_str(), &named) != 0 || !same_file(opened, named)) {
      close(fd);
      continue;
    }
    write_fd_ = fd;
    temp_ = candidate;
    return 0;
  }
  return fail(ZIP_ER_TMPOPEN, EEXIST);
}

zip_int64_t ArchiveFile::read(void* data, zip_uint64_t length) {
  const zip_uint64_t buffer_end = read_buffer_offset_ + read_buffer_.size();
  // Refills unless the whole request lies in the buffer. With bytes 0 to 1048575 held, 1000 bytes
  // at 1048000 would end at 1049000, so the buffer is read anew from 1048000.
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
  // Near the end of the file the buffer may hold less than was asked for; the count is then short,
  // and 0 at the end itself.
  const zip_uint64_t available = read_buffer_offset_ + read_buffer_.size() - read_position_;
  const zip_uint64_t count = std::min(length, available);
  std::memcpy(data, read_buffer_.data() + (read_position_ - read_buffer_offset_), count);
  read_position_ += count;
  return static_cast<zip_int64_t>(count);
}

// Reports the full length once the bytes are buffered, so a disk error may surface only at a later
// write, seek, tell or commit.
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
    // A write may take only part of the bytes; the loop goes on from where it stopped.
    done += static_cast<std::size_t>(put);
  }
  write_buffer_.clear();
  return true;
}

// The order matters: data and mode are flushed before the rename, so that the archive's name never
// leads to a half-written file after a crash. If a step up to the rename fails, the old archive
// stands and the temporary file is left for discard_temp.
zip_int64_t ArchiveFile::commit_write() {
  if (!flush_writes()) return -1;
  const mode_t mode = exists() ? static_cast<mode_t>(status_.st_mode & 07777) : new_file_mode();
  if (fchmod(write_fd_, mode) != 0 || fsync(write_fd_) != 0) {
    write_errno_ = errno;
    return fail(ZIP_ER_WRITE, errno);
  }
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    write_errno_ = errno;
    return fail(ZIP_ER_RENAME, errno);
  }
  // The temporary name is gone after the rename, so it is forgotten and nothing later tries to
  // unlink it.
  temp_.clear();
  close(write_fd_);
  write_fd_ = -1;
  if (!sync_folder(folder_of(target_))) {
    write_errno_ = errno;
    return fail(ZIP_ER_WRITE, errno);
  }
  return 0;
}

void ArchiveFile::discard_temp() {
  write_buffer_.clear();
  // Without an open temporary file there is nothing to remove, so this may be called again, or
  // after a commit.
  if (write_fd_ < 0) return;
  if (!temp_.empty()) unlink(temp_.c_str());
  close(write_fd_);
  write_fd_ = -1;
  temp_.clear();
}

void remove_stale_temps(const std::filesystem::path& target) {
  const std::string prefix = temp_prefix(target);
  const std::filesystem::path folder = folder_of(target);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* record = ::readdir(dir)) {
    const std::string_view name(record->d_name);
    // For A.ZIP the prefix has 13 characters, so only names of exactly 19 are considered.
    if (name.size() != prefix.size() + kTempRandomSize || !name.starts_with(prefix)) continue;
    const std::filesystem::path path = folder / name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    // A lock refused at once means that a live run is still writing the file, which is then left
    // alone. The name is compared after locking because it may meanwhile have been renamed or
    // given to another file.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        lstat(path.c_str(), &named) == 0 && same_file(opened, named)) {
      unlink(path.c_str());
    }
    close(fd);
  }
  ::closedir(dir);
}

}  // namespace pkzip
