#pragma once
// A file named to go into the archive. It is opened once, without following a link, and must
// be a regular file with one link: a symbolic link or a second name of a file could lead the
// archiver to store what the user never meant to. Everything stored is then read through that
// opened file, never by its name again.

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "dos/text.h"
#include "tools/pkzip/failure.h"

namespace pkzip {

class InputFile {
 public:
  // The file a DOS path names, open for reading; a failure (a bad name, a file that is not
  // there or not a regular file, a link or a file of several names) when it cannot be taken.
  static Result<InputFile, Failure> open(const dos::Text& name);

  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& dos_path() const { return dos_path_; }        // for messages
  const std::string& stored_name() const { return stored_name_; }  // its bare DOS name
  const struct stat& status() const { return status_; }
  int fd() const { return fd_; }

  // CRC-32 of its content, or the error of the read that failed.
  Result<std::uint32_t> crc() const;

 private:
  InputFile() = default;

  std::string dos_path_;
  std::string stored_name_;
  struct stat status_ {};
  int fd_ = -1;
};

}  // namespace pkzip
