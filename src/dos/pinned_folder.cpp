/*
 * Keeps one folder open and remembers its device and inode numbers, so that later work reaches
 * that folder even if its path comes to lead elsewhere. A fresh walk of the path is compared with
 * those numbers to tell whether it still leads there. Names are looked up through the open
 * descriptor, and a name that resolves to another directory goes back to the look-up by path.
 */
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

// Members are initialised in the order the class declares them, so full_directory_ must stay
// declared before place_, which is walked from it. The machine is held by reference and must
// outlive this object.
PinnedFolder::PinnedFolder(const Text& directory, const Machine& on)
    : on_(on),
      // A name in the directory gives its full path however the directory was typed.
      full_directory_(split_full_path(canonicalize(directory + Text("X"), on)).directory),
      place_(host_folder_place(full_directory_, on)) {
  const struct stat status = status_of(place_.folder);
  device_ = status.st_dev;
  inode_ = status.st_ino;
}

// A walk that fails counts as a change, so the caller gets false rather than an exception.
bool PinnedFolder::unchanged() const {
  try {
    const struct stat now = status_of(host_folder_place(full_directory_, on_).folder);
    return now.st_dev == device_ && now.st_ino == inode_;
  } catch (const RuntimeError&) {
    return false;
  }
}

HostPlace PinnedFolder::place_of(const Text& name) const {
  HostPlace place;
  // The returned place gets a descriptor of its own, and the pinned one stays with place_.
  const int copy = ::fcntl(place_.folder.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) raise_host_error(errno);
  place.folder = HostFd(copy);
  const std::optional<Entry> entry = find_dos_name_at(copy, name.view());
  place.name = entry ? entry->host_name : name.bytes();
  place.shown = place_.shown / place.name;
  return place;
}

std::optional<HostPlace> PinnedFolder::file_place(const Text& name) const {
  const FullPathParts parts = split_full_path(canonicalize(full_directory_ + name, on_));
  // Canonicalising first exposes a name such as "..\B.TXT", whose directory then differs from the
  // pinned one. Wildcards name no single file.
  if (parts.directory != full_directory_ || parts.name.empty() ||
      parts.name.view().find_first_of("*?") != std::string_view::npos) {
    return std::nullopt;
  }
  HostPlace place = place_of(parts.name);
  follow_last_links(place);
  return place;
}

void PinnedFolder::rewrite(const Text& name, const Text& bytes) const {
  File file = File::open_unlinked_at(place_of(name));
  file.write(1, bytes);
  file.cut(static_cast<off_t>(bytes.size()));
  file.close();
}

std::optional<FileIdentity> PinnedFolder::file_identity(const Text& name) const {
  try {
    const std::optional<HostPlace> place = file_place(name);
    return place ? place_identity(*place) : dos::file_identity(full_directory_ + name, on_);
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

// The place itself is dropped: file_place is called for what it raises. A TrustRefusal means yes,
// any other RuntimeError no.
bool PinnedFolder::refused_by_trust(const Text& name) const {
  try {
    if (!file_place(name)) return dos::refused_by_trust(full_directory_ + name, on_);
  } catch (const TrustRefusal&) {
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
  return false;
}

}  // namespace dos
