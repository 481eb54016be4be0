#include "dos/pinned_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "dos/host_errors.h"
#include "dos/names.h"
#include "dos/path.h"

namespace dos {

namespace {

struct stat status_of(const HostFd& folder) {
  struct stat status {};
  if (::fstat(folder.get(), &status) != 0) raise_host_error(errno);
  return status;
}

}  // namespace

PinnedFolder::PinnedFolder(const Text& directory, const Machine& on)
    : on_(on),
      // A name in the directory gives its full path however the directory was typed.
      full_directory_(split_full_path(canonicalize(directory + Text("X"), on)).directory),
      place_(host_folder_place(full_directory_, on)) {
  const struct stat status = status_of(place_.folder);
  device_ = status.st_dev;
  inode_ = status.st_ino;
}

bool PinnedFolder::unchanged() const {
  try {
    const struct stat now = status_of(host_folder_place(full_directory_, on_).folder);
    return now.st_dev == device_ && now.st_ino == inode_;
  } catch (const RuntimeError&) {
    return false;
  }
}

File PinnedFolder::create_unlinked(const Text& name) const {
  HostPlace place;
  const int copy = ::fcntl(place_.folder.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) raise_host_error(errno);
  place.folder = HostFd(copy);
  const std::optional<Entry> entry = find_dos_name(descriptor_path(copy), name.view());
  place.name = entry ? entry->host_name : name.bytes();
  place.shown = place_.shown / place.name;
  return File::create_unlinked_at(place);
}

}  // namespace dos
