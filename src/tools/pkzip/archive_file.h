#pragma once
// The archive file as a libzip source: read from the file in place, written as a new file
// beside it that replaces it by a rename only once complete and flushed to the disk. The
// new file is named ".<archive name>.pkzip-XXXXXX" and locked while it is written, so a file
// of that name left by a killed run can be told from one still being written.

#include <sys/stat.h>
#include <sys/types.h>
#include <zip.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace pkzip {

class ArchiveFile {
 public:
  // target: the archive's host path, symbolic links already resolved.
  explicit ArchiveFile(std::filesystem::path target);
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // Opens the archive for reading; false with errno set when it exists but cannot be
  // opened. An archive that does not exist yet is not an error.
  bool open();
  bool exists() const { return read_fd_ >= 0; }
  int read_fd() const { return read_fd_; }
  const struct stat& status() const { return status_; }

  // A source that libzip owns; this object must outlive it. Until the first call nothing of
  // libzip is used.
  zip_source_t* make_source(zip_error_t* error);

  // errno of the last failed write, rename or flush, 0 when none failed.
  int write_errno() const { return write_errno_; }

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
  std::filesystem::path temp_;
  int write_errno_ = 0;
  zip_error_t error_{};
  bool sourced_ = false;  // libzip is in use: error_ is initialised
};

// Removes the files a killed run left beside target: only names of this archiver's own
// pattern for this archive, and only when no running archiver holds their lock.
void remove_stale_temps(const std::filesystem::path& target);

}  // namespace pkzip
