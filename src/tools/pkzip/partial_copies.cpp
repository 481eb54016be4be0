#include "tools/pkzip/partial_copies.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/pkzip/folder.h"
#include "tools/pkzip/result.h"
#include "tools/pkzip/write_steps.h"

namespace pkzip {

namespace {

constexpr std::string_view kMarker = ".pkzip-partial-";
constexpr std::string_view kProcFds = "/proc/self/fd/";
constexpr std::size_t kRandomSize = 6;  // as mkstemp makes them, from this alphabet
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Whether name is a copy's name for the prefix, exactly.
bool is_partial_name(std::string_view name, const std::string& prefix) {
  if (name.size() != prefix.size() + kRandomSize || !name.starts_with(prefix)) return false;
  return name.substr(prefix.size()).find_first_not_of(kAlphabet) == std::string_view::npos;
}

// The descriptor of path opened with flags, or the open's errno, taken at the open.
Result<int> open_path(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  const int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) return SystemError{errno};
  return fd;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes path when it is a copy a killed run left: a plain file of the user's with one
// link that no running archiver holds locked, still at that name.
void remove_if_left(const std::filesystem::path& path) {
  const Result<int> opened_fd = open_path(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (!opened_fd) return;
  const int fd = *opened_fd;
  struct stat opened {};
  struct stat named {};
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
      opened.st_nlink == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      lstat(path.c_str(), &named) == 0 && same_file(opened, named)) {
    unlink(path.c_str());
  }
  close(fd);
}

}  // namespace

std::string partial_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + std::string(kMarker);
}

bool unnamed_copies_possible(const std::filesystem::path& folder) {
  if (observer().named_copies_only() || ::access(kProcFds.data(), X_OK) != 0) return false;
  // Elsewhere an unnamed file is made and dropped: it costs a new inode.
  if (file_system_among(folder, kKnownLocalFileSystems)) return true;
  const Result<int> fd = open_path(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (!fd) return false;
  ::close(*fd);  // an unnamed file goes with its last descriptor
  return true;
}

void remove_stale_partials(const std::filesystem::path& target) {
  const std::string prefix = partial_prefix(target);
  const std::filesystem::path folder = folder_of(target);
  // A run names its copy by the first name of the list that no file holds at that moment; a
  // name before it may have been freed since, so every name of the list is looked at.
  for (const std::string_view suffix : kCopySuffixes)
    remove_if_left(folder / (prefix + std::string(suffix)));
  if (unnamed_copies_possible(folder)) return;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* record = ::readdir(dir)) {
    const std::string_view name(record->d_name);
    if (is_partial_name(name, prefix)) remove_if_left(folder / name);
  }
  ::closedir(dir);
}

}  // namespace pkzip
