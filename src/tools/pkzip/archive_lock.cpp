#include "tools/pkzip/archive_lock.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pkzip {

ArchiveLock::~ArchiveLock() {
  if (fd_ >= 0) close(fd_);
}

ArchiveLock::ArchiveLock(ArchiveLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(other.writable_) {}

ArchiveLock& ArchiveLock::operator=(ArchiveLock&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(writable_, other.writable_);
  return *this;
}

bool ArchiveLock::acquire(const std::filesystem::path& target) {
  for (;;) {
    bool writable = true;
    int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      writable = false;
      fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return errno == ENOENT;
    struct stat locked {};
    struct stat named {};
    int status = 0;
    while ((status = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (status != 0 || fstat(fd, &locked) != 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return false;
    }
    if (lstat(target.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      fd_ = fd;
      writable_ = writable;
      return true;
    }
    close(fd);  // replaced while waiting: lock what the name leads to now
  }
}

}  // namespace pkzip
