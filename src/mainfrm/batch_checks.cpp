#include "mainfrm/batch_checks.h"

#include <string>

#include "dos/command.h"
#include "dos/error.h"
#include "dos/files.h"
#include "mainfrm/batch_command.h"
#include "mainfrm/batch_lines.h"

namespace mainfrm {

namespace {

constexpr std::string_view kNothingStamped = "Nothing was stamped.";

dos::Text refused(const std::string& reason) {
  return dos::Text(reason) + dos::Text(dos::kCrLf) + dos::Text(kNothingStamped);
}

std::string counted(std::size_t count, std::string_view noun) {
  std::string text = std::to_string(count) + " " + std::string(noun);
  return count == 1 ? text : text + "s";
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
    return refused("The command line for " + archive.bytes() + " has " + std::to_string(length) +
                   " characters (at most " + std::to_string(dos::kCommandLineMax) + ").");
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
  } catch (const dos::RuntimeError& error) {
    const dos::Text shown =
        input.directory.empty() ? dos::Text("(the current directory)") : input.directory;
    return dos::Text(directory_problem(error.number())) + dos::Text(dos::kCrLf) + shown +
           dos::Text(dos::kCrLf) + dos::Text(kNothingStamped);
  }
  return std::nullopt;
}

std::optional<dos::Text> missing_interpreter() {
  if (dos::interpreter_available()) return std::nullopt;
  return refused("The command interpreter (COMSPEC) cannot be found.");
}

}  // namespace

std::optional<dos::Text> batch_refusal(const BatchInput& input) {
  if (input.archives.empty()) return refused("The archive list is empty.");
  if (auto refusal = missing_lines(input)) return refusal;
  if (auto refusal = long_command_line(input)) return refusal;
  if (auto refusal = missing_directory(input)) return refusal;
  return missing_interpreter();
}

}  // namespace mainfrm
