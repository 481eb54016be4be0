#include "dos/dos_spelling.h"

#include <optional>
#include <string>
#include <string_view>

#include "dos/error.h"
#include "dos/names.h"
#include "dos/path.h"
#include "dos/typed_names.h"

namespace dos {

namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// The DOS name of the entry that part names by its host name in the folder that the typed
// text before it names; nothing when it names none.
std::optional<std::string> dos_name_of_part(std::string_view before, std::string_view part,
                                            const Machine& on) {
  if (!names_by_host_name(part)) return std::nullopt;
  try {
    const std::filesystem::path folder = host_folder(canonicalize(Text(before), on), on);
    if (const std::optional<Entry> entry = find_typed_name(folder, part)) {
      return entry->dos_name.bytes();
    }
  } catch (const RuntimeError&) {
    // A folder on the way that does not exist, or a name refused: the part stays as typed.
  }
  return std::nullopt;
}

}  // namespace

Text dos_spelling(const Text& directory, const Machine& on) {
  const std::string_view typed = directory.view();
  const bool drive_prefix = typed.size() >= 2 && typed[1] == ':';
  std::size_t at = drive_prefix ? 2 : 0;
  std::string out(typed.substr(0, at));
  while (at < typed.size()) {
    if (is_separator(typed[at])) {
      out += typed[at++];
      continue;
    }
    std::size_t end = at;
    while (end < typed.size() && !is_separator(typed[end])) ++end;
    const std::string_view part = typed.substr(at, end - at);
    const std::optional<std::string> dos_name = dos_name_of_part(typed.substr(0, at), part, on);
    out += dos_name ? *dos_name : std::string(part);
    at = end;
  }
  return Text(out);
}

}  // namespace dos
