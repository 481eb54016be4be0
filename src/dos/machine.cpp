#include "dos/machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <string_view>
#include <system_error>
#include <utility>

#include "dos/host_errors.h"
#include "dos/names.h"

extern char** environ;  // NOLINT: the process environment

namespace dos {

namespace {

constexpr std::string_view kDrivePrefix = "DOSDRIVE_";

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// An absolute host folder without "." or ".." and without a final "/" (except the root).
std::filesystem::path clean_folder(const std::filesystem::path& folder) {
  std::filesystem::path clean = folder.lexically_normal();
  if (clean.has_filename() || clean == clean.root_path()) return clean;
  return clean.parent_path();  // "/a/b/" normalises to "/a/b/"; drop the empty last part
}

// The number of components of folder when it is a component-wise prefix of path, else -1.
int prefix_length(const std::filesystem::path& folder, const std::filesystem::path& path) {
  auto f = folder.begin();
  auto p = path.begin();
  int length = 0;
  for (; f != folder.end(); ++f, ++p, ++length) {
    if (f->empty()) continue;  // trailing separator
    if (p == path.end() || *f != *p) return -1;
  }
  return length;
}

}  // namespace

Machine::Machine(const std::vector<std::string>& environment, std::filesystem::path tool_folder,
                 const std::filesystem::path& working_directory) {
  std::array<std::optional<std::filesystem::path>, 26> folders{};
  folders['C' - 'A'] = std::filesystem::path("/");
  if (tool_folder.is_absolute()) folders['Z' - 'A'] = clean_folder(tool_folder);
  for (const std::string& entry : environment) {
    const std::string_view text(entry);
    if (text.size() < kDrivePrefix.size() + 2 || !text.starts_with(kDrivePrefix)) continue;
    const char letter = text[kDrivePrefix.size()];
    if (!is_letter(letter) || text[kDrivePrefix.size() + 1] != '=') continue;
    const std::filesystem::path value(std::string(text.substr(kDrivePrefix.size() + 2)));
    if (!value.is_absolute()) continue;  // a relative or empty value is ignored
    folders[to_capital(letter) - 'A'] = clean_folder(value);
  }
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (folders[i]) drives_.push_back(Drive{static_cast<char>('A' + i), *folders[i]});
  }

  const std::filesystem::path here = clean_folder(working_directory);
  const Drive* best = nullptr;
  int best_length = -1;
  for (const Drive& candidate : drives_) {
    const int length = prefix_length(candidate.host_folder, here);
    if (length > best_length) {
      best = &candidate;
      best_length = length;
    }
  }
  current_directory_ = std::make_shared<CurrentDirectory>();
  if (best == nullptr) {
    current_drive_ = drives_.front().letter;
    return;
  }
  current_drive_ = best->letter;
  current_directory_->below = here.lexically_relative(best->host_folder);
}

const Text& Machine::current_directory_names() const {
  CurrentDirectory& current = *current_directory_;
  std::call_once(current.named, [this, &current] {
    std::filesystem::path folder = drive(current_drive_)->host_folder;
    Text directory;
    for (const auto& component : current.below) {
      if (component.empty() || component == ".") continue;
      Text name = dos_name_of(folder, component.string());
      if (name.empty()) break;  // not readable: stop at the last folder that could be named
      directory += "\\" + name;
      current.parts.push_back(name.bytes());
      folder /= component;
    }
    current.names = directory.empty() ? Text("\\") : directory;
    current.host = folder;
    current.ready = true;
  });
  return current.names;
}

const Drive* Machine::drive(char letter) const {
  const char capital = to_capital(letter);
  const auto found = std::find_if(drives_.begin(), drives_.end(),
                                  [capital](const Drive& d) { return d.letter == capital; });
  return found == drives_.end() ? nullptr : &*found;
}

Text Machine::current_directory(char letter) const {
  return to_capital(letter) == current_drive_ ? current_directory_names() : Text("\\");
}

namespace {

// A descriptor of its own for a folder held open, which its holder keeps.
HostFd copy_of(const HostFd& held) {
  const int copy = ::fcntl(held.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) raise_host_error(errno);
  return HostFd(copy);
}

}  // namespace

HostFd Machine::open_drive_folder(const Drive& drive) const {
  if (!kept_) return open_host_folder(drive.host_folder);
  const std::lock_guard<std::mutex> holding(kept_->held);
  HostFd& kept = kept_->folders[static_cast<std::size_t>(drive.letter - 'A')];
  if (!kept.valid()) kept = open_host_folder(drive.host_folder);
  return copy_of(kept);
}

std::optional<Machine::KnownFolder> Machine::known_folder(
    const Drive& drive, const std::vector<std::string>& components, std::size_t count) const {
  const CurrentDirectory& current = *current_directory_;
  // Only names already worked out are used: asking for them here would read folders that the
  // walk may not need.
  if (!kept_ || drive.letter != current_drive_ || !current.ready) return std::nullopt;
  const std::vector<std::string>& parts = current.parts;
  if (parts.empty() || count < parts.size() ||
      !std::equal(parts.begin(), parts.end(), components.begin())) {
    return std::nullopt;
  }
  const std::lock_guard<std::mutex> holding(kept_->held);
  if (!kept_->current.valid()) {
    try {
      kept_->current = open_host_folder(current.host);
    } catch (const RuntimeError&) {
      return std::nullopt;  // the walk from the drive's folder then says what is wrong
    }
  }
  return KnownFolder{
      .folder = copy_of(kept_->current), .shown = current.host, .depth = parts.size()};
}

void Machine::keep_drive_folders() {
  if (!kept_) kept_ = std::make_shared<KeptFolders>();
}

namespace {

std::optional<Machine>& installed_machine() {
  static std::optional<Machine> installed;
  return installed;
}

std::filesystem::path working_directory() {
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::filesystem::path("/") : here;
}

}  // namespace

const std::filesystem::path& own_executable() {
  // The file a process started from stays its executable: the link is read once, by one call
  // into a buffer that holds any path the host gives.
  static const std::filesystem::path exe = [] {
    std::array<char, PATH_MAX + 1> link{};
    const ssize_t length = ::readlink("/proc/self/exe", link.data(), link.size());
    if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
      return std::filesystem::path();
    }
    return std::filesystem::path(std::string(link.data(), static_cast<std::size_t>(length)));
  }();
  return exe;
}

const Machine& machine() {
  std::optional<Machine>& installed = installed_machine();
  if (!installed) {
    installed.emplace(process_environment(), find_tool_folder(own_executable()),
                      working_directory());
  }
  return *installed;
}

void install_machine(Machine machine) {
  installed_machine() = std::move(machine);
}

void keep_drive_folders() {
  machine();
  installed_machine()->keep_drive_folders();
}

std::filesystem::path find_tool_folder(const std::filesystem::path& exe_path) {
  const std::filesystem::path folder = exe_path.parent_path();
  std::error_code error;
  if (std::filesystem::exists(folder / "COMMAND.COM", error)) return folder;
  if (std::filesystem::is_directory(folder / "zdrive", error)) return folder / "zdrive";
  return (folder / ".." / "libexec" / "quillet").lexically_normal();
}

std::string working_directory_problem() {
  // The file services walk from descriptors and reach any depth, but the file search and
  // the picker's lists still name folders by their host paths.
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (!error && here.native().size() < PATH_MAX) return {};
  if (!error || error.value() == ENAMETOOLONG) {
    return "the current folder's path is longer than " + std::to_string(PATH_MAX) +
           " bytes, which Quillet cannot work in; start it from a folder with a shorter path";
  }
  return "the current folder cannot be read (" + error.message() +
         "); start Quillet from another folder";
}

std::vector<std::string> process_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

}  // namespace dos
