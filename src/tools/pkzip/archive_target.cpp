#include "tools/pkzip/archive_target.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "tools/pkzip/folder.h"

namespace pkzip {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows at most

// Whether the protected-symlinks rule follows link, whose status is given.
bool may_follow(const std::filesystem::path& link, const struct stat& status) {
  if (status.st_uid == geteuid()) return true;
  struct stat folder {};
  if (stat(folder_of(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || folder.st_uid == status.st_uid;
}

}  // namespace

std::variant<std::filesystem::path, Message> archive_target(const std::filesystem::path& host) {
  std::filesystem::path path = host;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      // A missing name is created; any other failure is reported by the open that follows.
      if (errno == ENOENT && links > 0) return Message::kLinkDangling;
      return path;
    }
    if (!S_ISLNK(status.st_mode)) return path;
    if (!may_follow(path, status)) return Message::kLinkUnsafe;
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(path, error);
    if (error) return path;
    path = next.is_absolute() ? next : folder_of(path) / next;
  }
  return Message::kLinkLoop;
}

}  // namespace pkzip
