/*
 * Reads the command line in one pass with a single index: leading switches, one archive name, then
 * at least one file.
 */
#include "tools/pkzip/arguments.h"

#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace pkzip {

namespace {

constexpr std::array<std::pair<std::string_view, Mode>, 2> kSwitches{{
    {"-A", Mode::kAdd},
    {"-U", Mode::kUpdate},
}};

std::optional<Mode> switch_mode(std::string_view argument) {
  std::string upper(argument);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& [name, mode] : kSwitches) {
    if (upper == name) return mode;
  }
  return std::nullopt;
}

dos::Text with_default_extension(std::string_view archive) {
  // Only the part after the last separator is searched for a dot: C:\DATA.OLD\BACKUP becomes
  // C:\DATA.OLD\BACKUP.ZIP, while BACKUP.OLD stays as it is.
  const std::size_t base = archive.find_last_of(":\\/");
  const std::string_view name = base == std::string_view::npos ? archive : archive.substr(base + 1);
  // A name that names a folder by its form (a drive alone, a final separator, "." or "..")
  // is left as it is, to be refused.
  if (name.empty() || name.find('.') != std::string_view::npos) return dos::Text(archive);
  return dos::Text(archive) + dos::Text(".ZIP");
}

}  // namespace

Result<Request, Failure> parse_arguments(const std::vector<std::string_view>& arguments) {
  Request request;
  std::size_t index = 0;
  // The last switch wins, so -A -U gives kUpdate. Switches end at the first argument without a
  // dash; a later -U is taken as a file name.
  for (; index < arguments.size() && arguments[index].starts_with('-'); ++index) {
    const std::optional<Mode> mode = switch_mode(arguments[index]);
    if (!mode) return failure(Message::kBadSwitch, {.reason = arguments[index]});
    request.mode = *mode;
  }
  if (index == arguments.size()) return failure(Message::kNoArchive);
  request.archive = with_default_extension(arguments[index++]);
  if (index == arguments.size()) return failure(Message::kNoFiles);
  for (; index < arguments.size(); ++index) request.files.emplace_back(arguments[index]);
  return request;
}

}  // namespace pkzip
