#include "mainfrm/batch_checks.h"

#include <filesystem>
#include <string>
#include <unordered_map>

#include "dos/command.h"
#include "dos/error.h"
#include "dos/files.h"
#include "dos/host_walk.h"
#include "dos/machine.h"
#include "dos/name_rule.h"
#include "dos/path.h"
#include "dos/printable.h"
#include "dos/program_trust.h"
#include "dos/search.h"
#include "mainfrm/archive_label.h"
#include "mainfrm/batch_command.h"
#include "mainfrm/batch_lines.h"
#include "mainfrm/counted.h"

namespace mainfrm {

namespace {

constexpr std::string_view kNothingStamped = "Nothing was stamped.";

dos::Text refused(const std::string& reason) {
  return dos::Text(reason) + dos::Text(dos::kCrLf) + dos::Text(kNothingStamped);
}

std::optional<dos::Text> missing_lines(const BatchInput& input) {
  const std::size_t archives = input.archives.size();
  const std::size_t lines = count_lines(input.box);
  if (lines >= archives) return std::nullopt;
  const std::string have =
      lines == 0 ? "no description lines" : "only " + counted(lines, "description line");
  return refused(counted(archives, "archive") + ", but " + have + ".");
}

std::optional<dos::Text> long_command_line(const BatchInput& input) {
  for (const dos::Text& archive : input.archives) {
    const std::size_t length = archiver_command_line(input.directory, archive).size();
    if (length <= dos::kCommandLineMax) continue;
    return refused("The command line for " + archive_label_in(input.directory, archive).bytes() +
                   " has " + std::to_string(length) + " characters (at most " +
                   std::to_string(dos::kCommandLineMax) + ").");
  }
  return std::nullopt;
}

std::string_view directory_problem(int error_number) {
  switch (error_number) {
    case static_cast<int>(dos::ErrorCode::kDeviceUnavailable):
      return "The archive directory is on a drive that does not exist:";
    case static_cast<int>(dos::ErrorCode::kPathNotFound):
      return "The archive directory does not exist:";
    default:
      return "The archive directory is not a valid name:";
  }
}

std::optional<dos::Text> missing_directory(const BatchInput& input) {
  try {
    (void)dos::host_file_path(input.directory + dos::Text(kDescriptionFile));
  } catch (const dos::TrustRefusal& refusal) {
    return refused("The archive directory cannot be reached safely:" + std::string(dos::kCrLf) +
                   refusal.sentence());
  } catch (const dos::RuntimeError& error) {
    const dos::Text shown =
        input.directory.empty() ? dos::Text("(the current directory)") : input.directory;
    return dos::Text(directory_problem(error.number())) + dos::Text(dos::kCrLf) + shown +
           dos::Text(dos::kCrLf) + dos::Text(kNothingStamped);
  }
  return std::nullopt;
}

// The archive directory as a full DOS path, for messages.
dos::Text full_directory(const dos::Text& directory) {
  try {
    return dos::canonicalize(directory);
  } catch (const dos::RuntimeError&) {
    return directory;
  }
}

// Every listed archive must be a file where its command line names it (the specification
// may have been edited since the list was filled, or an archive removed); one listing of
// the folder serves every archive.
std::optional<dos::Text> archives_out_of_place(const BatchInput& input) {
  std::vector<dos::Entry> entries;
  try {
    entries = dos::list_directory(input.directory, dos::Detail::kTypes);
  } catch (const dos::RuntimeError&) {
    return std::nullopt;  // the directory checks above report the folder itself
  }
  std::unordered_map<std::string_view, const dos::Entry*> by_name;
  by_name.reserve(entries.size());
  for (const dos::Entry& entry : entries) by_name.emplace(entry.dos_name.view(), &entry);
  const std::string folder = full_directory(input.directory).bytes();
  for (const dos::Text& archive : input.archives) {
    const auto found = by_name.find(dos::capitals(archive.view()));
    if (found != by_name.end() && found->second->kind == dos::EntryKind::kFile) continue;
    return refused(archive_label_in(input.directory, archive).bytes() + " is not a file in " +
                   folder + "." + std::string(dos::kCrLf) +
                   "Leave the File Spec field to list the archives again.");
  }
  return std::nullopt;
}

// FILE_ID.DIZ in the archive directory must be a plain file of its own or missing: never a
// folder, nor a link through which another file would be written.
std::optional<dos::Text> description_file_unusable(const BatchInput& input) {
  const std::string folder = full_directory(input.directory).bytes();
  const dos::Text description = input.directory + dos::Text(kDescriptionFile);
  switch (dos::what_name_holds(description)) {
    case dos::NameHolds::kFolder:
      return refused(std::string(kDescriptionFile) + " in " + folder +
                     " is a folder; rename or remove it.");
    case dos::NameHolds::kLink:
      return refused(std::string(kDescriptionFile) + " in " + folder + " is a link; remove it.");
    case dos::NameHolds::kOther:
      return refused(std::string(kDescriptionFile) + " in " + folder +
                     " is not a file; remove it.");
    case dos::NameHolds::kNothing:
    case dos::NameHolds::kPlainFile:
      break;
  }
  return std::nullopt;
}

// COMMAND.COM splits its command line at these; a name or folder holding one would reach
// PKZIP as two words.
constexpr std::string_view kSplitCharacters = " \t";

std::optional<dos::Text> split_names(const BatchInput& input) {
  if (input.directory.view().find_first_of(kSplitCharacters) != std::string_view::npos) {
    return refused("The archive directory \"" + input.directory.bytes() + "\" holds a blank," +
                   std::string(dos::kCrLf) + "at which the command line would be split." +
                   std::string(dos::kCrLf) + "Type the directory without it.");
  }
  for (const dos::Text& archive : input.archives) {
    if (archive.view().find_first_of(kSplitCharacters) == std::string_view::npos) continue;
    return refused("The archive name \"" + archive.bytes() + "\" holds a blank," +
                   std::string(dos::kCrLf) + "at which the command line would be split.");
  }
  return std::nullopt;
}

// FILE_ID.DIZ is written in the archive directory: the folder must be the user's to write
// when the file is missing, and an existing file the user's own where others may write the
// folder, and one the user may read and write.
std::optional<dos::Text> description_file_not_writable(const BatchInput& input) {
  const std::string folder = full_directory(input.directory).bytes();
  const std::string named = std::string(kDescriptionFile) + " in " + folder;
  try {
    switch (dos::file_writability(input.directory + dos::Text(kDescriptionFile))) {
      case dos::Writability::kWritable:
        return std::nullopt;
      case dos::Writability::kFolderNotWritable:
        return refused("You may not write the archive directory " + folder + "," +
                       std::string(dos::kCrLf) + "where " + std::string(kDescriptionFile) +
                       " is written. Choose a folder of your own.");
      case dos::Writability::kFileNotWritable:
        return refused(named + " may not be read and written by you;" + std::string(dos::kCrLf) +
                       "make it writable, or remove it.");
    }
  } catch (const dos::TrustRefusal& refusal) {
    return refused(refusal.sentence());
  } catch (const dos::RuntimeError&) {
    // the directory checks report the folder itself
  }
  return std::nullopt;
}

std::optional<dos::Text> missing_interpreter() {
  const dos::Text name = dos::interpreter_name(dos::process_environment());
  std::filesystem::path host;
  dos::Text full;
  try {
    full = dos::canonicalize(name);
    host = dos::host_path_of_full(full);
  } catch (const dos::TrustRefusal& refusal) {
    return refused("The command interpreter (COMSPEC) is not run:" + std::string(dos::kCrLf) +
                   refusal.sentence());
  } catch (const dos::RuntimeError&) {
    return refused("The command interpreter (COMSPEC) cannot be found.");
  }
  if (!dos::interpreter_available()) {
    return refused("The command interpreter (COMSPEC) cannot be found.");
  }
  const std::string shown = dos::printable(full.bytes());
  // Held to the rule COMMAND.COM holds the programs it runs to; drive Z: is the project's.
  if (full.at(0) != 'Z') {
    const dos::ProgramTrust trust =
        dos::program_trust(host.parent_path(), host.filename().string());
    if (trust != dos::ProgramTrust::kSafe) {
      return refused("The command interpreter " + shown +
                     " (COMSPEC) is not run: " + std::string(dos::distrust_reason(trust)) + ".");
    }
  }
  if (!dos::is_program(host)) {
    return refused("The command interpreter " + shown + " (COMSPEC) is not a program.");
  }
  return std::nullopt;
}

}  // namespace

std::optional<dos::Text> batch_refusal(const BatchInput& input) {
  if (input.archives.empty()) return refused("The archive list is empty.");
  if (auto refusal = missing_lines(input)) return refusal;
  if (auto refusal = split_names(input)) return refusal;
  if (auto refusal = long_command_line(input)) return refusal;
  if (auto refusal = missing_directory(input)) return refusal;
  if (auto refusal = archives_out_of_place(input)) return refusal;
  if (auto refusal = description_file_unusable(input)) return refusal;
  if (auto refusal = description_file_not_writable(input)) return refusal;
  return missing_interpreter();
}

}  // namespace mainfrm
