#include "tools/pkzip/folder.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace pkzip {

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

Status sync_folder_of(const std::filesystem::path& path) {
  const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SystemError{errno};
  const Status synced = fsync(fd) == 0 ? Status{} : SystemError{errno};
  close(fd);
  return synced;
}

}  // namespace pkzip
