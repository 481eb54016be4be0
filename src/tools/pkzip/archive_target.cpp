#include "tools/pkzip/archive_target.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace pkzip {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows at most

constexpr std::array<std::pair<TargetRefusal, const char*>, 3> kRefusals{{
    {TargetRefusal::kDangling, "is a link to a missing file; left as it is"},
    {TargetRefusal::kUnsafeLink,
     "is a link that another user made in a folder others may write; it is not followed, and "
     "nothing was changed"},
    {TargetRefusal::kLoop, "is a link that leads on through too many links; left as it is"},
}};

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Whether the protected-symlinks rule follows link, whose status is given.
bool may_follow(const std::filesystem::path& link, const struct stat& status) {
  if (status.st_uid == geteuid()) return true;
  struct stat folder {};
  if (stat(folder_of(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || folder.st_uid == status.st_uid;
}

}  // namespace

std::variant<std::filesystem::path, TargetRefusal> archive_target(
    const std::filesystem::path& host) {
  std::filesystem::path path = host;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      // A missing name is created; any other failure is reported by the open that follows.
      if (errno == ENOENT && links > 0) return TargetRefusal::kDangling;
      return path;
    }
    if (!S_ISLNK(status.st_mode)) return path;
    if (!may_follow(path, status)) return TargetRefusal::kUnsafeLink;
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(path, error);
    if (error) return path;
    path = next.is_absolute() ? next : folder_of(path) / next;
  }
  return TargetRefusal::kLoop;
}

const char* refusal_text(TargetRefusal refusal) {
  const auto* found = std::find_if(kRefusals.begin(), kRefusals.end(),
                                   [refusal](const auto& entry) { return entry.first == refusal; });
  return found->second;
}

}  // namespace pkzip
