/*
 * Judges from owners and mode bits whether another user could have placed or altered a program,
 * and separately whether a file starts the way a program does. The verdict is the first test that
 * fails, running from the owners through the file's mode and its folder to the folder a link leads
 * into. A table turns a verdict into the clause shown to the user.
 */
#include "dos/program_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <system_error>

namespace dos {

namespace {

struct Reason {
  ProgramTrust trust;
  std::string_view text;
};

// kSafe and kGone have no row, so their look-up falls through to an empty text. A new verdict
// needs a row here to be explained.
constexpr auto kReasons = std::to_array<Reason>({
    {ProgramTrust::kForeignOwner, "it belongs to another user"},
    {ProgramTrust::kWritableByOthers, "it is writable by others"},
    {ProgramTrust::kWritableByGroup, "it is writable by its group"},
    {ProgramTrust::kFolderWritableByOthers, "its folder is writable by others"},
    {ProgramTrust::kSharedFolderNotYours, "its folder is writable by others and it is not yours"},
    {ProgramTrust::kLinksIntoOpenFolder, "it links into a folder writable by others"},
});

bool trusted_owner(uid_t owner) {
  return owner == ::geteuid() || owner == 0;
}

// Whether folder keeps other users from putting another file in the place of an entry of
// its that entry_owner owns. A folder that cannot be looked at is not vouched for.
ProgramTrust folder_trust(const std::filesystem::path& folder, uid_t entry_owner) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return ProgramTrust::kFolderWritableByOthers;
  if ((status.st_mode & S_IWOTH) == 0) return ProgramTrust::kSafe;
  // In a folder writable by others, the sticky bit limits renaming and deleting an entry to its
  // owner, the folder's owner and root.
  if ((status.st_mode & S_ISVTX) == 0) return ProgramTrust::kFolderWritableByOthers;
  return entry_owner == ::geteuid() ? ProgramTrust::kSafe : ProgramTrust::kSharedFolderNotYours;
}

}  // namespace

ProgramTrust program_trust(const std::filesystem::path& folder, const std::string& host_name) {
  const std::filesystem::path path = folder / host_name;
  struct stat entry {};
  struct stat file {};
  // lstat describes the link itself and stat the file it leads to; without a link both describe
  // the same file. A dangling link fails the second call and counts as gone.
  if (::lstat(path.c_str(), &entry) != 0 || ::stat(path.c_str(), &file) != 0) {
    return ProgramTrust::kGone;
  }
  if (!trusted_owner(entry.st_uid) || !trusted_owner(file.st_uid)) {
    return ProgramTrust::kForeignOwner;
  }
  // The mode tested is that of the file, not of a link to it. Mode 0777 is reported as writable by
  // others, 0775 as writable by the group.
  if ((file.st_mode & S_IWOTH) != 0) return ProgramTrust::kWritableByOthers;
  if ((file.st_mode & S_IWGRP) != 0) return ProgramTrust::kWritableByGroup;
  if (const ProgramTrust trust = folder_trust(folder, entry.st_uid); trust != ProgramTrust::kSafe) {
    return trust;
  }
  if (S_ISLNK(entry.st_mode)) {
    std::error_code error;
    // Resolving every link gives the folder that really holds the file, which is then judged by
    // the file's owner instead of the link's.
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error) return ProgramTrust::kGone;
    if (folder_trust(target.parent_path(), file.st_uid) != ProgramTrust::kSafe) {
      return ProgramTrust::kLinksIntoOpenFolder;
    }
  }
  return ProgramTrust::kSafe;
}

std::string_view distrust_reason(ProgramTrust trust) {
  for (const Reason& reason : kReasons) {
    if (reason.trust == trust) return reason.text;
  }
  return {};
}

bool is_program(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  std::array<char, 4> start{};
  const bool plain = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const ssize_t got = plain ? ::read(fd, start.data(), start.size()) : -1;
  ::close(fd);
  if (!plain || ::access(path.c_str(), X_OK) != 0) return false;
  // Only the bytes actually read are compared, so an empty file or a failed read matches neither
  // form.
  const std::string_view head(start.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
  // The literal is split because "E" is a hex digit and would otherwise be read as part of the
  // \x7f escape.
  return head == std::string_view(
                     "\x7f"
                     "ELF",
                     4) ||
         head.starts_with("#!");
}

}  // namespace dos
