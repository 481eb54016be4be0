/*
 * Flushes a file's parent folder through a short-lived descriptor, and matches the type statfs
 * reports against a list to tell whether that flush can be spared.
 */
#include "tools/pkzip/folder.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace pkzip {

std::filesystem::path folder_of(const std::filesystem::path& path) {
  // "a/b.zip" gives "a"; "b.zip" has an empty parent, which open would refuse, so "." stands in.
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

Status sync_folder_of(const std::filesystem::path& path) {
  const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SystemError{errno};
  // Takes errno before close, which could overwrite it.
  const Status synced = fsync(fd) == 0 ? Status{} : SystemError{errno};
  close(fd);
  return synced;
}

namespace {

bool type_among(const struct statfs& system, std::span<const long> types) {
  return std::ranges::find(types, static_cast<long>(system.f_type)) != types.end();
}

}  // namespace

bool file_system_among(int fd, std::span<const long> types) {
  struct statfs system {};
  // A failed call counts as no match, so the folder's own flush is still wanted.
  return fstatfs(fd, &system) == 0 && type_among(system, types);
}

bool file_system_among(const std::filesystem::path& path, std::span<const long> types) {
  struct statfs system {};
  return statfs(path.c_str(), &system) == 0 && type_among(system, types);
}

bool new_names_last_with_file_sync(int fd) {
  return file_system_among(fd, kKnownLocalFileSystems);
}

}  // namespace pkzip
