#pragma once
// The file services: one open file of raw bytes, shared with other programs (no locks),
// closed when the object goes.
//
// Every name is canonicalised first (64, 68) and names holding "*" or "?" are refused (64).
// A missing folder on the way raises 76. A missing file in an existing folder is created
// empty only when the caller asks for it (IfMissing::kCreate); with IfMissing::kFail it
// raises 76 "Path not found", like any other part of the path that does not exist. A
// created file gets its DOS name as its host name. A folder, a device or anything else
// that is not a plain file raises 75. Host failures go through the host error table.
//
// Paths are walked by the link rule of host_walk.h, and a link at a name's end is followed
// only by the same rule (TrustRefusal, a 75, otherwise). In a folder others may write, a
// file that is not the user's own is not opened (TrustRefusal). No open waits: a pipe, a
// device or a socket is refused as not a plain file.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <utility>

#include "dos/host_walk.h"
#include "dos/machine.h"
#include "dos/text.h"

namespace dos {

enum class IfMissing { kCreate, kFail };

// The host path of a file name as the file services take it: canonicalised, names with "*"
// or "?" refused (64), every folder on the way looked up (76 when one is missing); the file
// itself need not exist.
std::filesystem::path host_file_path(const Text& name, const Machine& on = machine());

class File {
 public:
  // Opens for reading and writing; when that is refused but reading alone is allowed, for
  // reading only.
  static File open(const Text& name, IfMissing if_missing, const Machine& on = machine());
  // Opens an existing plain file for reading only; a missing one raises 76.
  static File open_for_reading(const Text& name, const Machine& on = machine());
  // Opens the file for output, creating it when missing, and cuts it to length 0, but only
  // when the name itself holds a plain file of one link: a symbolic link there is never
  // followed, and a file with a second hard link is not cut; both raise 75, the file left as
  // it was. The file is open for raw bytes, reading and writing: one that may not be both
  // read and written raises 75 too, uncut.
  static File create_unlinked(const Text& name, const Machine& on = machine());
  // The same for a place the caller walked (host_walk.h).
  static File create_unlinked_at(const HostPlace& place);
  // The same without the cut: the bytes stay until the caller cuts them (cut).
  static File open_unlinked_at(const HostPlace& place);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return fd_ >= 0; }
  bool read_only() const { return read_only_; }
  const std::filesystem::path& host_path() const { return host_path_; }

  // The length in bytes.
  off_t length() const;
  // count bytes from the 1-based position; past the end of the file the window is NUL
  // characters. A position below 1 or a count above the text limit raises 5.
  Text read(off_t position, std::size_t count) const;
  // Writes every byte of bytes at the 1-based position; the file is not cut. An empty
  // text writes nothing. A full disk raises 61; a file opened for reading only raises 75.
  void write(off_t position, const Text& bytes);
  // Cuts the file to length bytes; one opened for reading only raises 75.
  void cut(off_t length);
  // Closes the file; closing a closed file does nothing.
  void close();

 private:
  File(int fd, bool read_only, std::filesystem::path host_path)
      : fd_(fd), read_only_(read_only), host_path_(std::move(host_path)) {}

  int fd_ = -1;
  bool read_only_ = false;
  std::filesystem::path host_path_;
};

// Opens the file for output and closes it again: it exists afterwards with length 0,
// created when missing, cut when it held bytes.
void create_empty(const Text& name, const Machine& on = machine());

// What a name holds, without following a symbolic link at its end.
enum class NameHolds {
  kNothing,
  kPlainFile,  // a plain file of one link
  kLink,       // a symbolic link, or a plain file with another hard link
  kFolder,
  kOther,  // a device, a pipe or a socket
};
// A refused name, or a folder on the way that does not exist, holds nothing.
NameHolds what_name_holds(const Text& name, const Machine& on = machine());

// Whether the user could cut and write the file a name holds (a link at its end not
// followed), or create it where it is missing, in a folder the user may write: a file
// written there is written for an archive beside it, which is updated there too. Raises
// TrustRefusal for another user's file in a folder others may write, and what the path mapping
// raises.
enum class Writability { kWritable, kFolderNotWritable, kFileNotWritable };
Writability file_writability(const Text& name, const Machine& on = machine());

// The host file that a name leads to, told apart from every other file by its device and
// inode: another file given the same name has another identity.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the plain file a name leads to (links followed); nothing when the name
// is refused or leads to no plain file.
std::optional<FileIdentity> file_identity(const Text& name, const Machine& on = machine());
// Whether the link rule or the file rule refuses to lead a name to its file (host_walk.h).
bool refused_by_trust(const Text& name, const Machine& on = machine());

// The identity of a host file; nothing when it is no plain file.
std::optional<FileIdentity> host_file_identity(const std::filesystem::path& path);
// The identity of the plain file at a place, a link at its end not followed; nothing when
// there is none.
std::optional<FileIdentity> place_identity(const HostPlace& place);

}  // namespace dos
