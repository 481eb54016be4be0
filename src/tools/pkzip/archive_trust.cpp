/*
 * Compares the status of the locked file with the identity in the environment, then checks its
 * owner and its read-only mark, and returns the first refusal.
 */
#include "tools/pkzip/archive_trust.h"

#include <unistd.h>

#include <cstdlib>

#include "dos/host_walk.h"
#include "dos/listed_archive.h"
#include "dos/names.h"
#include "tools/pkzip/folder.h"

namespace pkzip {

Result<void, Failure> archive_trust(int fd, const struct stat& status,
                                    const std::filesystem::path& target,
                                    const std::string& archive_dos) {
  const char* listed_text = std::getenv(dos::kListedArchiveVariable.data());
  // Comes before the return for a missing archive, so a listed archive that has gone is refused.
  // Text that does not parse is refused too.
  if (listed_text != nullptr) {
    const std::optional<dos::FileIdentity> listed = dos::parse_listed_archive(listed_text);
    if (!listed || fd < 0 || listed->device != status.st_dev || listed->inode != status.st_ino) {
      return failure(Message::kArchiveNotListed, {.archive = archive_dos});
    }
  }
  if (fd < 0) return {};
  struct stat folder {};
  // The folder matters only for another user's file; if its status cannot be read, the archive is
  // refused.
  if (status.st_uid != geteuid() &&
      (stat(folder_of(target).c_str(), &folder) != 0 || dos::open_to_others(folder))) {
    return failure(Message::kForeignArchive, {.archive = archive_dos, .owner = status.st_uid});
  }
  if (!dos::user_may_write(target)) return failure(Message::kReadOnly, {.archive = archive_dos});
  return {};
}

}  // namespace pkzip
