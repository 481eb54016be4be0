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
#include "dos/printable.h"
#include "dos/program_trust.h"

namespace command {

namespace {

constexpr auto kProgramExtensions = std::to_array<std::string_view>({".COM", ".EXE"});
constexpr std::string_view kToolFolder = "Z:\\";
constexpr char kToolDrive = 'Z';

bool names_a_place(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

bool has_extension(std::string_view name) {
  const std::size_t last_part = name.find_last_of(":\\/");
  const std::string_view base =
      last_part == std::string_view::npos ? name : name.substr(last_part + 1);
  return base.find('.') != std::string_view::npos;
}

// The line that names a program passed over reads "Skipped <DOS path>: <reason>".
void say_skipped(const dos::Text& dos_path, dos::ProgramTrust trust) {
  const std::string line = "Skipped " + dos::printable(dos_path.bytes()) + ": " +
                           std::string(dos::distrust_reason(trust)) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);  // the program that runs next replaces this process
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
      const dos::ProgramTrust trust = found->dos_path.at(0) == kToolDrive
                                          ? dos::ProgramTrust::kSafe
                                          : dos::program_trust(found->folder, found->host_name);
      if (trust == dos::ProgramTrust::kSafe) return found->folder / found->host_name;
      if (trust != dos::ProgramTrust::kGone) say_skipped(found->dos_path, trust);
    }
  }
  return std::nullopt;
}

}  // namespace command
