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

namespace dos {

namespace {

// Refusals of writing after which reading alone is tried.
bool write_refused(int errno_value) {
  return errno_value == EACCES || errno_value == EPERM || errno_value == EROFS ||
         errno_value == ETXTBSY;
}

// Opens without waiting for a writer of a pipe, then leaves the descriptor blocking.
int open_file(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Raises 75 unless fd is a plain file; closes it then.
void require_plain_file(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return;
  ::close(fd);
  raise(ErrorCode::kPathFileAccessError);
}

}  // namespace

std::filesystem::path host_file_path(const Text& name, const Machine& on) {
  const Text full = canonicalize(name, on);
  if (full.view().find_first_of("*?") != std::string_view::npos) raise(ErrorCode::kBadFileName);
  return host_path_of_full(full, on);
}

File File::open(const Text& name, IfMissing if_missing, const Machine& on) {
  const std::filesystem::path path = host_file_path(name, on);
  const int create = if_missing == IfMissing::kCreate ? O_CREAT : 0;
  bool read_only = false;
  int fd = open_file(path, O_RDWR | create);
  if (fd < 0 && write_refused(errno)) {
    const int refusal = errno;
    fd = open_file(path, O_RDONLY);
    read_only = true;
    // A file that cannot be created in a folder the user may not write: the refusal counts.
    if (fd < 0 && errno == ENOENT) errno = refusal;
  }
  if (fd < 0) raise_host_error(errno);
  require_plain_file(fd);
  return File(fd, read_only, path);
}

File File::open_for_reading(const Text& name, const Machine& on) {
  const std::filesystem::path path = host_file_path(name, on);
  const int fd = open_file(path, O_RDONLY);
  if (fd < 0) raise_host_error(errno);
  require_plain_file(fd);
  return File(fd, true, path);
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
  const std::filesystem::path path = host_file_path(name, on);
  const int fd = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) raise_host_error(errno);
  require_plain_file(fd);
  ::close(fd);
}

namespace {

// Opens path without following a link at its end and without cutting it; raises 75 unless
// it is a plain file of one link (closing it then).
int open_unlinked(const std::filesystem::path& path, int flags) {
  const int fd = open_file(path, flags | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) raise(ErrorCode::kPathFileAccessError);  // a symbolic link
  if (fd < 0) raise_host_error(errno);
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1) return fd;
  ::close(fd);
  raise(ErrorCode::kPathFileAccessError);
}

}  // namespace

File File::create_unlinked(const Text& name, const Machine& on) {
  const std::filesystem::path path = host_file_path(name, on);
  // One open for both, so that a file that may not be read as well is refused uncut.
  const int fd = open_unlinked(path, O_RDWR | O_CREAT);
  if (::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    raise_host_error(error);
  }
  return File(fd, false, path);
}

NameHolds what_name_holds(const Text& name, const Machine& on) {
  std::filesystem::path path;
  try {
    path = host_file_path(name, on);
  } catch (const RuntimeError&) {
    return NameHolds::kNothing;
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return NameHolds::kNothing;
  if (S_ISLNK(status.st_mode)) return NameHolds::kLink;
  if (S_ISDIR(status.st_mode)) return NameHolds::kFolder;
  if (!S_ISREG(status.st_mode)) return NameHolds::kOther;
  return status.st_nlink == 1 ? NameHolds::kPlainFile : NameHolds::kLink;
}

std::optional<FileIdentity> host_file_identity(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<FileIdentity> file_identity(const Text& name, const Machine& on) {
  try {
    return host_file_identity(host_file_path(name, on));
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace dos
