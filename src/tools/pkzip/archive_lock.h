#pragma once
// An exclusive lock (flock) on an archive file for the whole of an update, so that two
// archivers never change one archive at the same time. A writer that replaces the archive
// by a rename holds the lock on the old file until then; one that was waiting for it
// finds the name now leads to another file, and locks that one instead.

#include <filesystem>

namespace pkzip {

class ArchiveLock {
 public:
  ArchiveLock() = default;
  ~ArchiveLock();
  ArchiveLock(ArchiveLock&& other) noexcept;
  ArchiveLock& operator=(ArchiveLock&& other) noexcept;
  ArchiveLock(const ArchiveLock&) = delete;
  ArchiveLock& operator=(const ArchiveLock&) = delete;

  // Locks target (never through a link), waiting for another holder. An archive that does not exist
  // gives an empty lock; false with errno set when it exists but cannot be locked.
  bool acquire(const std::filesystem::path& target);

  // The locked file, open for reading and, when its permissions allow, writing; -1 when
  // there is no archive.
  int fd() const { return fd_; }
  bool writable() const { return writable_; }

 private:
  int fd_ = -1;
  bool writable_ = false;
};

}  // namespace pkzip
