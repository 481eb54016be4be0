#pragma once
// The archive file as a libzip source: read from the locked file in place, written as a new
// copy in the same folder that replaces it by a rename only once complete and flushed.
//
// The copy is an O_TMPFILE file, without a name, so that a run killed at any moment leaves
// nothing behind; it is named (through /proc/self/fd) only just before the rename. Where the
// file system refuses O_TMPFILE it is named from the start. Either way it is locked while it
// is written; partial_copies.h has the names and the clean-up. While the copy has a name, a
// signal that ends the run removes it first (removal_on_signal.h).
//
// The copy keeps the archive's owner, group and mode (fchown, then fchmod); when they cannot
// be kept, nothing is renamed and the archive is refused. Just before the rename the archive's
// name is looked at again: when it no longer names the locked file (or, for a new archive,
// names any file), the copy is dropped. What remains is the short moment between that look
// and the rename, in which a file renamed over the archive is replaced all the same.

#include <sys/stat.h>
#include <sys/types.h>
#include <zip.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/pkzip/messages.h"

namespace pkzip {

class ArchiveFile {
 public:
  // target: the archive's host path, symbolic links already resolved.
  explicit ArchiveFile(std::filesystem::path target);
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // Takes the locked archive (locked_fd: -1 when it does not exist yet) for reading; false
  // with errno set when it is not a regular file or cannot be read.
  bool open(int locked_fd);
  bool exists() const { return read_fd_ >= 0; }
  int read_fd() const { return read_fd_; }
  const struct stat& status() const { return status_; }

  // A source that libzip owns; this object must outlive it. Until the first call nothing of
  // libzip is used.
  zip_source_t* make_source(zip_error_t* error);

  // errno of the last failed write, rename or flush, 0 when none failed.
  int write_errno() const { return write_errno_; }

  // Why the rewrite was refused rather than failed, as a clause after the archive's name
  // ("was replaced ..."); empty when it was not.
  const std::string& refusal() const { return refusal_; }

 private:
  static zip_int64_t callback(void* self, void* data, zip_uint64_t length,
                              zip_source_cmd_t command);
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command);
  zip_int64_t fail(int zip_code, int system_code);
  zip_int64_t begin_write();
  zip_int64_t read(void* data, zip_uint64_t length);
  zip_int64_t write(const void* data, zip_uint64_t length);
  bool flush_writes();
  zip_int64_t commit_write();
  zip_int64_t keep_owner_and_mode();
  zip_int64_t put_in_place();
  bool still_the_archive();
  zip_int64_t refuse(Message clause, int system_code);
  void discard_temp();

  std::filesystem::path target_;
  int read_fd_ = -1;
  struct stat status_ {};
  zip_uint64_t read_position_ = 0;
  // libzip moves data in small pieces; both directions go through a large buffer.
  std::vector<unsigned char> read_buffer_;
  zip_uint64_t read_buffer_offset_ = 0;
  std::vector<unsigned char> write_buffer_;
  int write_fd_ = -1;
  std::filesystem::path temp_;  // the copy's name; empty while it has none
  int write_errno_ = 0;
  std::string refusal_;
  std::string owner_error_;  // why the owner could not be kept
  zip_error_t error_{};
  bool sourced_ = false;  // libzip is in use: error_ is initialised
};

}  // namespace pkzip
