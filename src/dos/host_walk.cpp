/*
 * Opens host folders name by name with openat, so that a symbolic link is met and judged here
 * before its text is walked. A Walk passes the current folder's descriptor from step to step; a
 * link's target goes back through the same loop, so links inside targets meet the same rule and
 * share one count. The last name of a path, which may be a file or missing, has its links followed
 * separately. Folders are O_PATH descriptors owned by HostFd, used to start further lookups and
 * not to read entries.
 */
#include "dos/host_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/host_errors.h"
#include "dos/printable.h"

namespace dos {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows at most

// O_PATH needs no read permission on the folder. With O_NOFOLLOW alone it would open a link
// itself; O_DIRECTORY makes that fail.
int open_folder_at(int at, const char* name) {
  return ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

HostFd duplicate(const HostFd& fd) {
  const int copy = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) raise_host_error(errno);
  return HostFd(copy);
}

HostFd start_of(const std::filesystem::path& path) {
  const int fd = ::open(path.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raise_host_error(errno);
  return HostFd(fd);
}

// The components of a path or a link's text, without empty ones and ".".
std::vector<std::string> components(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  // Running up to at == size lets a trailing slash end in an empty part, which is dropped:
  // "a//./b/" gives "a" and "b". ".." stays, for step() to resolve.
  while (at <= text.size()) {
    const std::size_t slash = text.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? text.size() : slash;
    const std::string_view part = text.substr(at, end - at);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = end + 1;
  }
  return parts;
}

[[noreturn]] void refuse_link(const std::filesystem::path& shown, uid_t owner) {
  throw TrustRefusal(printable(shown.string()) + " is a link that another user (" +
                     owner_name(owner) +
                     ") made in a folder others may write; it is not followed. Ask its owner to "
                     "remove it, or use a path without it.");
}

std::string link_text(int folder, const std::string& name) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(folder, name.c_str(), text.data(), text.size());
    if (got < 0) raise_host_error(errno);
    // readlinkat cuts a long text without an error, so a full buffer may hold only part: a
    // 256-byte target is read again with 512.
    if (static_cast<std::size_t>(got) < text.size()) {
      text.resize(static_cast<std::size_t>(got));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

class Walk {
 public:
  // The folder that the components of text lead to from start.
  HostFd along(HostFd start, std::string_view text, std::filesystem::path shown) {
    HostFd folder = std::move(start);
    for (const std::string& part : components(text)) {
      shown /= part;
      // The next folder is open before the assignment closes the previous one, so depth does not
      // use up descriptors.
      folder = step(folder, part, shown);
    }
    return folder;
  }

  HostFd step(const HostFd& folder, const std::string& name, const std::filesystem::path& shown) {
    // Taken from the open folder, not from the text: after a link, ".." is the parent of the
    // folder it led to.
    if (name == "..") {
      const int fd = open_folder_at(folder.get(), "..");
      if (fd < 0) raise_host_error(errno);
      return HostFd(fd);
    }
    // A folder itself, no link, opens at once; only what does not is looked at.
    if (const int fd = open_folder_at(folder.get(), name.c_str()); fd >= 0) return HostFd(fd);
    struct stat entry {};
    if (::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      raise_host_error(errno);
    }
    if (S_ISLNK(entry.st_mode)) {
      const std::string target = through_link(folder, name, entry, shown);
      // A relative target starts at the folder holding the link: for /a/l leading to "../b", the
      // walk goes from /a through ".." to b.
      return along(target.starts_with('/') ? start_of("/") : duplicate(folder), target,
                   target.starts_with('/') ? std::filesystem::path("/") : shown.parent_path());
    }
    if (!S_ISDIR(entry.st_mode)) raise(ErrorCode::kPathNotFound);
    // The first open may have failed for another reason, such as too many open files; trying again
    // gives an errno that fstatat has not overwritten.
    const int fd = open_folder_at(folder.get(), name.c_str());
    if (fd < 0) raise_host_error(errno);
    return HostFd(fd);
  }

  // The text of the link name in folder, once the rule allows following it.
  std::string through_link(const HostFd& folder, const std::string& name, const struct stat& link,
                           const std::filesystem::path& shown) {
    struct stat holder {};
    if (::fstat(folder.get(), &holder) != 0) raise_host_error(errno);
    if (!may_follow_link(link, holder)) refuse_link(shown, link.st_uid);
    // The 40th link still passes and the 41st raises, which also ends links that lead in a circle.
    if (++links_ > kMaxLinks) raise(ErrorCode::kPathNotFound);
    return link_text(folder.get(), name);
  }

 private:
  int links_ = 0;
};

}  // namespace

HostFd::HostFd(HostFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HostFd& HostFd::operator=(HostFd&& other) noexcept {
  // Without this test, moving an object onto itself would close the descriptor and keep its
  // number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HostFd::~HostFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path descriptor_path(int fd) {
  return std::filesystem::path("/proc/self/fd") / std::to_string(fd);
}

bool open_to_others(const struct stat& folder) {
  return (folder.st_mode & S_IWOTH) != 0;
}

bool may_follow_link(const struct stat& link, const struct stat& folder) {
  if (link.st_uid == ::geteuid() || link.st_uid == 0 || link.st_uid == folder.st_uid) return true;
  // Group write counts here, unlike in open_to_others: in a folder of mode 0775 a third user's
  // link is refused.
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

TrustRefusal::TrustRefusal(std::string sentence)
    : RuntimeError(ErrorCode::kPathFileAccessError), sentence_(std::move(sentence)) {}

std::string owner_name(uid_t owner) {
  // The local user table, read directly: the Z: programs are linked statically, without
  // the host's name services.
  std::ifstream users("/etc/passwd");
  std::string line;
  const std::string number = std::to_string(owner);
  while (std::getline(users, line)) {
    const std::size_t name_end = line.find(':');
    const std::size_t password_end =
        name_end == std::string::npos ? name_end : line.find(':', name_end + 1);
    if (password_end == std::string::npos) continue;
    const std::size_t uid_end = line.find(':', password_end + 1);
    // Compared as text; for "nobody:x:65534:" the colons at 6 and 8 bound the field before the
    // number.
    if (line.substr(password_end + 1, uid_end - password_end - 1) == number) {
      return "user " + printable(line.substr(0, name_end));
    }
  }
  return "user " + number;
}

HostFd open_host_folder(const std::filesystem::path& path) {
  Walk walk;
  return walk.along(start_of(path), path.string(),
                    path.is_absolute() ? std::filesystem::path("/") : std::filesystem::path());
}

HostFd open_plain_folder(const HostFd& folder, const std::string& name) {
  return HostFd(open_folder_at(folder.get(), name.c_str()));
}

HostFd enter_folder(const HostFd& folder, const std::string& name,
                    const std::filesystem::path& shown) {
  // Each call counts its links from zero.
  Walk walk;
  return walk.step(folder, name, shown);
}

void follow_last_links(HostPlace& place) {
  Walk walk;
  for (;;) {
    struct stat entry {};
    // Any failure of fstatat, not only a missing entry, leaves the place as it stands without
    // raising.
    if (place.name == "." ||
        ::fstatat(place.folder.get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(entry.st_mode)) {
      return;
    }
    const std::string target = walk.through_link(place.folder, place.name, entry, place.shown);
    const bool absolute = target.starts_with('/');
    const std::vector<std::string> parts = components(target);
    // The folders of the target, then its last name; a target that ends in ".." names a
    // folder, which the place then is itself.
    std::string leading;
    std::string last = ".";
    for (std::size_t k = 0; k < parts.size(); ++k) {
      // "a/b" gives leading "a/" and last "b"; "a/.." gives "a/../" and "."; "/" gives no leading
      // and ".".
      if (k + 1 == parts.size() && parts[k] != "..") {
        last = parts[k];
      } else {
        leading += parts[k] + "/";
      }
    }
    const std::filesystem::path base =
        absolute ? std::filesystem::path("/") : place.shown.parent_path();
    HostFd start = absolute ? start_of("/") : duplicate(place.folder);
    // If this raises, the place still names the link, since its three members change only
    // afterwards.
    place.folder = walk.along(std::move(start), leading, base);
    // Tidied as text, for messages; the open descriptor decides which folder is meant.
    place.shown = (base / leading / (last == "." ? "" : last)).lexically_normal();
    place.name = last;
  }
}

void require_own_file(const HostFd& folder, const struct stat& file, const std::string& what) {
  // No exception for root's files or the folder owner's, unlike the link rule.
  if (file.st_uid == ::geteuid()) return;
  struct stat holder {};
  // A folder whose status cannot be read counts as open to others, so the file is refused.
  if (::fstat(folder.get(), &holder) != 0 || open_to_others(holder)) {
    throw TrustRefusal(what + " belongs to another user (" + owner_name(file.st_uid) +
                       ") and lies in a folder others may write; it is not used. Ask its "
                       "owner to remove it, or work in a folder of your own.");
  }
}

}  // namespace dos
