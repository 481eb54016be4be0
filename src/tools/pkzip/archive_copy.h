#pragma once
// The new archive of the whole route, written as a copy in the archive's folder that replaces
// the archive by a rename only once it is complete and flushed.
//
// The copy is an O_TMPFILE file, without a name, so that a run killed at any moment leaves
// nothing behind; it is named (through /proc/self/fd) only just before the rename. Where the
// file system refuses O_TMPFILE it is named from the start. Either way it is locked while it
// is written; partial_copies.h has the names and the clean-up. While the copy has a name, a
// signal that ends the run removes it first (removal_on_signal.h).
//
// Kept entries are copied file to file with copy_file_range where the file system offers a
// copy of its own (it shares the blocks, or a server copies them), and read and written in
// pieces of 1 MB otherwise: where copy_file_range only moves the bytes through the page cache
// (ext4, tmpfs), it took half as long again as read and write did, measured at 100 MB on ext4. The
// copy keeps the archive's owner, group and mode (fchown, then fchmod); when they cannot be kept,
// nothing is renamed and the archive is refused. Just before the rename the archive's name is
// looked at again: when it no longer names the locked file (or, for a new archive, names any file),
// the copy is dropped. What remains is the short moment between that look and the rename, in which
// a file renamed over the archive is replaced all the same.
//
// Every failure is returned as the run's failure, made at the call that failed. Once the
// rename is done the archive is the new one: an error in flushing the folder then says so.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "tools/pkzip/failure.h"

namespace pkzip {

class ArchiveCopy {
 public:
  // target: the archive's host path, links resolved; old: the archive's status, nothing for a
  // new archive.
  ArchiveCopy(std::filesystem::path target, std::string archive_dos,
              std::optional<struct stat> old);
  ~ArchiveCopy();  // drops the copy unless it was put in place
  ArchiveCopy(const ArchiveCopy&) = delete;
  ArchiveCopy& operator=(const ArchiveCopy&) = delete;

  Result<void, Failure> create();
  // Appends bytes, or count bytes of the file fd from offset on.
  Result<void, Failure> append(std::span<const unsigned char> bytes);
  Result<void, Failure> copy_from(int fd, std::uint64_t offset, std::uint64_t count);
  std::uint64_t size() const { return size_; }
  // Keeps the owner and mode, flushes, names the copy and renames it over the archive.
  Result<void, Failure> put_in_place();

 private:
  Result<void, Failure> write_failed(int error) const;
  Result<void, Failure> refused(Message clause, int error = 0);
  Result<void, Failure> copy_by_reading(int fd, std::uint64_t offset, std::uint64_t count);
  Result<void, Failure> keep_owner_and_mode();
  Result<void, Failure> name_copy();
  bool still_the_archive() const;
  void discard();

  std::filesystem::path target_;
  std::string archive_dos_;
  std::optional<struct stat> old_;
  int fd_ = -1;
  std::filesystem::path named_;  // the copy's name; empty while it has none
  std::uint64_t size_ = 0;
  bool ranges_copied_ = false;  // by copy_file_range: the file system shares or copies blocks
};

}  // namespace pkzip
