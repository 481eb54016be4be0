#pragma once
// The DOS machine that every program of the project sees: its drives, each mapped onto a
// host folder, and the current drive and directory, derived from the host working
// directory. C: is the host root and Z: the folder of the project's DOS programs;
// DOSDRIVE_X=/host/folder entries of the environment add or replace drives.

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dos/host_walk.h"
#include "dos/text.h"

namespace dos {

struct Drive {
  char letter = 'C';                  // 'A' to 'Z'
  std::filesystem::path host_folder;  // absolute
};

class Machine {
 public:
  // environment: "NAME=value" entries; tool_folder: the Z: folder; working_directory:
  // the host folder the current drive and directory are derived from.
  Machine(const std::vector<std::string>& environment, std::filesystem::path tool_folder,
          const std::filesystem::path& working_directory);

  // The drive of a letter (either case), nullptr when it does not exist.
  const Drive* drive(char letter) const;
  // Every existing drive, A to Z.
  const std::vector<Drive>& drives() const { return drives_; }

  char current_drive() const { return current_drive_; }
  // The current directory of a drive as DOS names, without the drive: "\" at the root,
  // "\DIR\SUB" below it. A drive other than the current one is at its root. The names of
  // the current drive's directory are read from its folders on first use only.
  Text current_directory(char letter) const;

  // The host folder of a drive, open, walked from its path by the link rule (host_walk.h):
  // at each call, or, once the machine keeps its drive folders, at the first call alone,
  // the folder then held open and handed out again for every later look-up.
  HostFd open_drive_folder(const Drive& drive) const;
  // For a process that runs one command line and ends: a look-up starts from the drive's
  // folder as first reached instead of walking its path again. A program that lives on does
  // not keep them, so that a drive folder replaced meanwhile is reached anew.
  void keep_drive_folders();

  // Where a walk of the first count of components (DOS names below the root of drive) may
  // start instead of the drive's folder: in a machine that keeps its folders, the current
  // directory's host folder, open, when its names have been worked out and components begin
  // with them all. The host folders those names were worked out from are what the names lead
  // back to, so the walk need not look them up again.
  struct KnownFolder {
    HostFd folder;
    std::filesystem::path shown;  // its host path
    std::size_t depth = 0;        // the components it stands for
  };
  std::optional<KnownFolder> known_folder(const Drive& drive,
                                          const std::vector<std::string>& components,
                                          std::size_t count) const;

 private:
  // The DOS names of the working directory below the current drive's folder, worked out
  // once and shared by copies of the machine.
  struct CurrentDirectory {
    std::once_flag named;
    std::atomic<bool> ready = false;  // the names below are worked out
    std::filesystem::path below;      // the working directory relative to the drive's folder
    Text names;
    std::vector<std::string> parts;  // the names one by one
    std::filesystem::path host;      // the host folder they name
  };
  const Text& current_directory_names() const;

  // The drive folders held open, by letter, once they are kept; shared by copies.
  struct KeptFolders {
    std::mutex held;
    std::array<HostFd, 26> folders;
    HostFd current;  // the current directory's, once a walk has asked for it
  };

  std::vector<Drive> drives_;
  char current_drive_ = 'C';
  std::shared_ptr<CurrentDirectory> current_directory_;  // of the current drive
  std::shared_ptr<KeptFolders> kept_;                    // none while folders are walked
};

// The machine of this process, built on first use from the process's environment, the
// Z: folder found from the running executable's own location, and the working directory.
const Machine& machine();
// Replaces the machine of this process (tests).
void install_machine(Machine machine);
// Makes the machine of this process keep its drive folders (Machine::keep_drive_folders).
void keep_drive_folders();

// The Z: folder for an executable at exe_path: its own folder when that folder holds
// COMMAND.COM, else <folder>/zdrive (the build tree), else <folder>/../libexec/quillet.
std::filesystem::path find_tool_folder(const std::filesystem::path& exe_path);

// The host path of this process's own executable, read once; empty when the host does not
// say.
const std::filesystem::path& own_executable();

// The environment of this process as "NAME=value" entries.
std::vector<std::string> process_environment();

// Why the host working directory cannot be the current directory: empty when it can. The
// current directory comes from its host path, which the host gives only up to PATH_MAX
// bytes; a longer one cannot be read, and the machine would start at the root instead.
std::string working_directory_problem();

}  // namespace dos
