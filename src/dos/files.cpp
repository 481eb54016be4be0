#include "dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "dos/error.h"
#include "dos/host_errors.h"
#include "dos/path.h"
#include "dos/printable.h"

namespace dos {

namespace {

// Refusals of writing after which reading alone is tried.
bool write_refused(int errno_value) {
  return errno_value == EACCES || errno_value == EPERM || errno_value == EROFS ||
         errno_value == ETXTBSY;
}

// Opens the place's name without waiting for a writer of a pipe and without following a
// link (the walk followed those it may), then leaves the descriptor blocking.
int open_file(const HostPlace& place, int flags) {
  const int fd = ::openat(place.folder.get(), place.name.c_str(),
                          flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0666);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A link put in the place of what the walk found: refused, never followed.
  if (fd < 0 && errno == ELOOP) raise(ErrorCode::kPathFileAccessError);
  return fd;
}

// Raises 75 unless fd is a plain file, and TrustRefusal unless it is the user's own where
// others may write the folder; closes it then.
void require_plain_file(int fd, const HostPlace& place) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    raise(ErrorCode::kPathFileAccessError);
  }
  try {
    require_own_file(place.folder, status, printable(place.shown.string()));
  } catch (...) {
    ::close(fd);
    throw;
  }
}

// The place of a file name, its links followed by the rule when follow is set.
HostPlace file_place(const Text& name, const Machine& on, bool follow) {
  const Text full = canonicalize(name, on);
  if (full.view().find_first_of("*?") != std::string_view::npos) raise(ErrorCode::kBadFileName);
  HostPlace place = host_place_of_full(full, on);
  if (follow) follow_last_links(place);
  return place;
}

}  // namespace

std::filesystem::path host_file_path(const Text& name, const Machine& on) {
  const Text full = canonicalize(name, on);
  if (full.view().find_first_of("*?") != std::string_view::npos) raise(ErrorCode::kBadFileName);
  return host_path_of_full(full, on);
}

File File::open(const Text& name, IfMissing if_missing, const Machine& on) {
  const HostPlace place = file_place(name, on, true);
  const int create = if_missing == IfMissing::kCreate ? O_CREAT : 0;
  bool read_only = false;
  int fd = open_file(place, O_RDWR | create);
  if (fd < 0 && write_refused(errno)) {
    const int refusal = errno;
    fd = open_file(place, O_RDONLY);
    read_only = true;
    // A file that cannot be created in a folder the user may not write: the refusal counts.
    if (fd < 0 && errno == ENOENT) errno = refusal;
  }
  if (fd < 0) raise_host_error(errno);
  require_plain_file(fd, place);
  return File(fd, read_only, place.shown);
}

File File::open_for_reading(const Text& name, const Machine& on) {
  const HostPlace place = file_place(name, on, true);
  const int fd = open_file(place, O_RDONLY);
  if (fd < 0) raise_host_error(errno);
  require_plain_file(fd, place);
  return File(fd, true, place.shown);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      read_only_(other.read_only_),
      host_path_(std::move(other.host_path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    read_only_ = other.read_only_;
    host_path_ = std::move(other.host_path_);
  }
  return *this;
}

File::~File() {
  close();
}

void File::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

off_t File::length() const {
  if (fd_ < 0) raise(ErrorCode::kBadFileNameOrNumber);
  struct stat status {};
  if (::fstat(fd_, &status) != 0) raise_host_error(errno);
  return status.st_size;
}

Text File::read(off_t position, std::size_t count) const {
  if (fd_ < 0) raise(ErrorCode::kBadFileNameOrNumber);
  if (position < 1 || count > kTextMax) raise(ErrorCode::kIllegalFunctionCall);
  std::string window(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {  // one read for a plain file; more only if the host splits it
    const ssize_t got = ::pread(fd_, window.data() + filled, count - filled,
                                position - 1 + static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) raise_host_error(errno);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return Text(window);
}

void File::write(off_t position, const Text& bytes) {
  if (fd_ < 0) raise(ErrorCode::kBadFileNameOrNumber);
  if (position < 1) raise(ErrorCode::kIllegalFunctionCall);
  if (bytes.empty()) return;
  if (read_only_) raise(ErrorCode::kPathFileAccessError);
  const std::string& data = bytes.bytes();
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t put = ::pwrite(fd_, data.data() + written, data.size() - written,
                                 position - 1 + static_cast<off_t>(written));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) raise_host_error(errno);
    if (put == 0) raise(ErrorCode::kDiskFull);
    written += static_cast<std::size_t>(put);
  }
}

void create_empty(const Text& name, const Machine& on) {
  const HostPlace place = file_place(name, on, true);
  // Checked before it is cut: a file refused stays as it was.
  File file = File::create_unlinked_at(place);
  file.close();
}

namespace {

// Opens the place's name without following a link at its end and without cutting it; raises
// 75 unless it is a plain file of one link, and TrustRefusal unless it is the user's own
// where others may write the folder (closing it then).
int open_unlinked(const HostPlace& place, int flags) {
  const int fd = open_file(place, flags);
  if (fd < 0) raise_host_error(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
    ::close(fd);
    raise(ErrorCode::kPathFileAccessError);
  }
  require_plain_file(fd, place);
  return fd;
}

}  // namespace

File File::create_unlinked(const Text& name, const Machine& on) {
  return create_unlinked_at(file_place(name, on, false));
}

File File::create_unlinked_at(const HostPlace& place) {
  File file = open_unlinked_at(place);
  file.cut(0);
  return file;
}

File File::open_unlinked_at(const HostPlace& place) {
  // One open for both, so that a file that may not be read as well is refused uncut.
  return File(open_unlinked(place, O_RDWR | O_CREAT), false, place.shown);
}

void File::cut(off_t length) {
  if (fd_ < 0) raise(ErrorCode::kBadFileNameOrNumber);
  if (read_only_) raise(ErrorCode::kPathFileAccessError);
  if (::ftruncate(fd_, length) != 0) raise_host_error(errno);
}

NameHolds what_name_holds(const Text& name, const Machine& on) {
  struct stat status {};
  try {
    const HostPlace place = file_place(name, on, false);
    if (::fstatat(place.folder.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return NameHolds::kNothing;
    }
  } catch (const RuntimeError&) {
    return NameHolds::kNothing;
  }
  if (S_ISLNK(status.st_mode)) return NameHolds::kLink;
  if (S_ISDIR(status.st_mode)) return NameHolds::kFolder;
  if (!S_ISREG(status.st_mode)) return NameHolds::kOther;
  return status.st_nlink == 1 ? NameHolds::kPlainFile : NameHolds::kLink;
}

Writability file_writability(const Text& name, const Machine& on) {
  const HostPlace place = file_place(name, on, false);
  if (::faccessat(place.folder.get(), ".", W_OK, AT_EACCESS) != 0) {
    return Writability::kFolderNotWritable;
  }
  struct stat file {};
  if (::fstatat(place.folder.get(), place.name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) {
    return Writability::kWritable;
  }
  require_own_file(place.folder, file,
                   printable(split_full_path(canonicalize(name, on)).name.bytes()));
  return ::faccessat(place.folder.get(), place.name.c_str(), R_OK | W_OK, AT_EACCESS) == 0
             ? Writability::kWritable
             : Writability::kFileNotWritable;
}

std::optional<FileIdentity> host_file_identity(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<FileIdentity> place_identity(const HostPlace& place) {
  struct stat status {};
  if (::fstatat(place.folder.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return FileIdentity{status.st_dev, status.st_ino};
}

bool refused_by_trust(const Text& name, const Machine& on) {
  try {
    (void)file_place(name, on, true);
  } catch (const TrustRefusal&) {
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
  return false;
}

std::optional<FileIdentity> file_identity(const Text& name, const Machine& on) {
  try {
    return place_identity(file_place(name, on, true));
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace dos
