/*
 * Resolves the archive's own name one link at a time, checking the owner rule before each link is
 * read, and stops at the first name that is not a link. A name that is missing from the start is
 * returned as it is, while one reached through a link is refused.
 */
#include "tools/pkzip/archive_target.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "dos/host_walk.h"
#include "tools/pkzip/folder.h"

namespace pkzip {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows at most

Failure link_refused(const std::string& archive_dos, Message clause) {
  return failure(Message::kArchiveRefused, {.archive = archive_dos, .clause = clause});
}

}  // namespace

Result<std::filesystem::path, Failure> archive_target(const std::filesystem::path& host,
                                                      const std::string& archive_dos) {
  std::filesystem::path path = host;
  // Looks at up to kMaxLinks + 1 names, so a file behind exactly 40 links is still found.
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      // A missing name is created; any other failure is reported by the open that follows.
      if (errno == ENOENT && links > 0) return link_refused(archive_dos, Message::kLinkDangling);
      return path;
    }
    if (!S_ISLNK(status.st_mode)) return path;
    struct stat folder {};
    if (stat(folder_of(path).c_str(), &folder) != 0 || !dos::may_follow_link(status, folder)) {
      return failure(Message::kForeignLink, {.archive = archive_dos, .owner = status.st_uid});
    }
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(path, error);
    if (error) return path;
    // A relative link counts from the folder that holds it, not from the working directory.
    path = next.is_absolute() ? next : folder_of(path) / next;
  }
  return link_refused(archive_dos, Message::kLinkLoop);
}

}  // namespace pkzip
