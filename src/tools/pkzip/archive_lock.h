#pragma once
// An exclusive lock on an archive file, of both kinds (flock, and an open-file-description
// POSIX lock, F_OFD_SETLKW, so that programs that use either are kept out), for the whole of an
// update, so that two archivers never change one archive at the same time. A writer that replaces
// the archive by a rename holds the lock on the old file until then; one that was waiting for it
// finds the name now leads to another file, and locks that one instead.
//
// The wait is bounded: a blocking lock call that a timer (SIGALRM) cuts short once the time is
// up, with no polling; a run that does not get the lock by then leaves the archive alone.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include "tools/pkzip/failure.h"

namespace pkzip {

inline constexpr unsigned kLockWait_s = 10;

class ArchiveLock {
 public:
  ArchiveLock() = default;
  ~ArchiveLock();
  ArchiveLock(ArchiveLock&& other) noexcept;
  ArchiveLock& operator=(ArchiveLock&& other) noexcept;
  ArchiveLock(const ArchiveLock&) = delete;
  ArchiveLock& operator=(const ArchiveLock&) = delete;

  // Locks target (never through a link), or finds there is no archive (fd() is then -1). When
  // another holds it, on_wait is called once and the lock is waited for up to wait_s seconds
  // in all. Fails when another holder kept it for the whole wait, when it is a pipe, a device
  // or a socket (opened without waiting, and not locked), or with the errno of the call that
  // failed.
  Result<void, Failure> acquire(const std::filesystem::path& target, std::string_view archive_dos,
                                const std::function<void()>& on_wait,
                                unsigned wait_s = kLockWait_s);

  // The locked file, open for reading and, when its permissions allow, writing; -1 when
  // there is no archive.
  int fd() const { return fd_; }
  bool writable() const { return writable_; }
  // Its status as the lock found it still under the name, when there is an archive.
  const struct stat& status() const { return status_; }

 private:
  int fd_ = -1;
  bool writable_ = false;
  struct stat status_ {};
};

}  // namespace pkzip
