#include "dos/shown_names.h"

#include <optional>
#include <string>
#include <unordered_map>

#include "dos/codepage.h"
#include "dos/error.h"
#include "dos/name_rule.h"
#include "dos/names.h"
#include "dos/path.h"

namespace dos {

namespace {

constexpr char kUnknown = '?';

// The host folder of a directory as a specification gives it; nothing when it cannot be
// reached.
std::optional<std::filesystem::path> folder_of(const Text& directory, const Machine& on) {
  try {
    // A name in the directory gives its full path; its directory half is the folder's.
    const Text full = canonicalize(directory + Text("X"), on);
    return host_folder(split_full_path(full).directory, on);
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace

Text shown_host_text(std::string_view host_name) {
  std::string shown;
  shown.reserve(host_name.size());
  while (!host_name.empty() && shown.size() < kTextMax) {
    const std::optional<Utf8Character> character = decode_utf8(host_name);
    if (!character) {
      shown += kUnknown;
      host_name.remove_prefix(1);
      continue;
    }
    host_name.remove_prefix(character->length);
    const char32_t code_point = character->code_point;
    if (code_point < 0x20 || code_point == 0x7F) {
      shown += static_cast<char>(code_point);
    } else {
      const unsigned char byte = unicode_to_cp437(code_point);
      shown += byte == 0 ? kUnknown : static_cast<char>(byte);
    }
  }
  return Text(shown);
}

Text shown_host_name(const Text& directory, const Text& name, const Machine& on) {
  const std::optional<std::filesystem::path> folder = folder_of(directory, on);
  if (!folder) return Text();
  const std::optional<Entry> entry = find_dos_name(*folder, capitals(name.view()));
  return entry ? shown_host_text(entry->host_name) : Text();
}

std::vector<Text> shown_host_names(const Text& directory, const std::vector<Text>& names,
                                   const Machine& on) {
  std::vector<Text> shown(names.size());
  const std::optional<std::filesystem::path> folder = folder_of(directory, on);
  if (!folder || names.empty()) return shown;
  std::unordered_map<std::string, std::size_t> wanted;
  for (std::size_t i = 0; i < names.size(); ++i) wanted.emplace(capitals(names[i].view()), i);
  for (const Entry& entry : list_folder(*folder, Detail::kTypes)) {
    const auto found = wanted.find(entry.dos_name.bytes());
    if (found != wanted.end()) shown[found->second] = shown_host_text(entry.host_name);
  }
  // Each name of the list gets the host name of its entry, also where it stands twice.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto found = wanted.find(capitals(names[i].view()));
    if (found->second != i) shown[i] = shown[found->second];
  }
  return shown;
}

}  // namespace dos
