#include "tools/command/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "dos/error.h"
#include "dos/names.h"
#include "dos/path.h"

namespace command {

namespace {

constexpr auto kProgramExtensions = std::to_array<std::string_view>({".COM", ".EXE"});
constexpr std::string_view kToolFolder = "Z:\\";
constexpr char kToolDrive = 'Z';

// What the search makes of a program it found outside drive Z:.
enum class Trust {
  kSafe,
  kGone,  // it vanished between the look-up and the check: as if it had not been found
  kForeignOwner,
  kWritableByOthers,
  kWritableByGroup,
  kFolderWritableByOthers,
  kSharedFolderNotYours,
  kLinksIntoOpenFolder,
};

struct SkipReason {
  Trust trust;
  std::string_view text;
};

// The line that names a program passed over reads "Skipped <DOS path>: <reason>".
constexpr auto kSkipReasons = std::to_array<SkipReason>({
    {Trust::kForeignOwner, "it belongs to another user"},
    {Trust::kWritableByOthers, "it is writable by others"},
    {Trust::kWritableByGroup, "it is writable by its group"},
    {Trust::kFolderWritableByOthers, "its folder is writable by others"},
    {Trust::kSharedFolderNotYours, "its folder is writable by others and it is not yours"},
    {Trust::kLinksIntoOpenFolder, "it links into a folder writable by others"},
});

bool names_a_place(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

bool has_extension(std::string_view name) {
  const std::size_t last_part = name.find_last_of(":\\/");
  const std::string_view base =
      last_part == std::string_view::npos ? name : name.substr(last_part + 1);
  return base.find('.') != std::string_view::npos;
}

bool trusted_owner(uid_t owner) {
  return owner == ::geteuid() || owner == 0;
}

// Whether folder keeps other users from putting another file in the place of an entry of
// its that entry_owner owns. A folder that cannot be looked at is not vouched for.
Trust folder_trust(const std::filesystem::path& folder, uid_t entry_owner) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return Trust::kFolderWritableByOthers;
  if ((status.st_mode & S_IWOTH) == 0) return Trust::kSafe;
  if ((status.st_mode & S_ISVTX) == 0) return Trust::kFolderWritableByOthers;
  return entry_owner == ::geteuid() ? Trust::kSafe : Trust::kSharedFolderNotYours;
}

Trust trust_of(const std::filesystem::path& folder, const std::string& host_name) {
  const std::filesystem::path path = folder / host_name;
  struct stat entry {};
  struct stat file {};
  if (::lstat(path.c_str(), &entry) != 0 || ::stat(path.c_str(), &file) != 0) {
    return Trust::kGone;
  }
  if (!trusted_owner(entry.st_uid) || !trusted_owner(file.st_uid)) return Trust::kForeignOwner;
  if ((file.st_mode & S_IWOTH) != 0) return Trust::kWritableByOthers;
  if ((file.st_mode & S_IWGRP) != 0) return Trust::kWritableByGroup;
  if (const Trust trust = folder_trust(folder, entry.st_uid); trust != Trust::kSafe) return trust;
  if (S_ISLNK(entry.st_mode)) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error) return Trust::kGone;
    if (folder_trust(target.parent_path(), file.st_uid) != Trust::kSafe) {
      return Trust::kLinksIntoOpenFolder;
    }
  }
  return Trust::kSafe;
}

void say_skipped(const dos::Text& dos_path, Trust trust) {
  for (const SkipReason& reason : kSkipReasons) {
    if (reason.trust != trust) continue;
    const std::string line = "Skipped " + dos_path.bytes() + ": " + std::string(reason.text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);  // the program that runs next replaces this process
    return;
  }
}

// A plain file that a DOS name found: where it lies on the host and its full DOS path.
struct Found {
  std::filesystem::path folder;
  std::string host_name;
  dos::Text dos_path;
};

// The host folders of the DOS folders looked in so far: a folder whose path holds a
// generated name is mapped by reading its parent, once, not once for each spelling.
class HostFolders {
 public:
  explicit HostFolders(const dos::Machine& on) : on_(on) {}
  const std::filesystem::path& of(const dos::Text& directory) {
    for (const auto& [dos_folder, host] : known_) {
      if (dos_folder == directory) return host;
    }
    known_.emplace_back(directory, dos::host_folder(directory, on_));
    return known_.back().second;
  }

 private:
  const dos::Machine& on_;
  std::vector<std::pair<dos::Text, std::filesystem::path>> known_;
};

// The plain file whose DOS path is name, if any. A program is found only by the host
// spellings of its name in capitals or in small letters, so that the search never reads the
// folder itself: looking in the current folder, where the program is usually missing, costs
// two status calls for each spelling, however many files the folder holds.
std::optional<Found> program(const dos::Text& name, const dos::Machine& on, HostFolders& folders) {
  try {
    const dos::FullPathParts parts = dos::split_full_path(dos::canonicalize(name, on));
    const std::filesystem::path& folder = folders.of(parts.directory);
    const std::optional<dos::Entry> entry = dos::find_plain_spelling(folder, parts.name.view());
    if (entry && entry->kind == dos::EntryKind::kFile) {
      return Found{folder, entry->host_name, parts.directory + entry->dos_name};
    }
  } catch (const dos::RuntimeError&) {
    // A name the machine cannot map names no program.
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> find_program(const dos::Text& name, const dos::Machine& on) {
  std::vector<dos::Text> spellings{name};
  if (!has_extension(name.view())) {
    for (std::string_view extension : kProgramExtensions) spellings.push_back(name + extension);
  }
  std::vector<dos::Text> places{dos::Text()};
  if (!names_a_place(name.view())) places.emplace_back(kToolFolder);
  HostFolders folders(on);
  for (const dos::Text& place : places) {
    for (const dos::Text& spelling : spellings) {
      const std::optional<Found> found = program(place + spelling, on, folders);
      if (!found) continue;
      const Trust trust = found->dos_path.at(0) == kToolDrive
                              ? Trust::kSafe
                              : trust_of(found->folder, found->host_name);
      if (trust == Trust::kSafe) return found->folder / found->host_name;
      if (trust != Trust::kGone) say_skipped(found->dos_path, trust);
    }
  }
  return std::nullopt;
}

}  // namespace command
