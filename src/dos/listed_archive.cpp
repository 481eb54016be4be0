/*
 * Writes a file's device and inode as an environment entry, reads them back, and replaces the
 * entry in a list. The writer gives the whole NAME=value, while the parser takes the value alone.
 */
#include "dos/listed_archive.h"

#include <charconv>

namespace dos {

namespace {

template <typename Number>
bool parse_number(std::string_view text, Number& number) {
  // The number must fill the whole text: "12x" stops at the x and fails, as does a value too large
  // for Number.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string listed_archive_entry(const FileIdentity& identity) {
  return std::string(kListedArchiveVariable) + "=" + std::to_string(identity.device) + ":" +
         std::to_string(identity.inode);
}

std::optional<FileIdentity> parse_listed_archive(std::string_view value) {
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  FileIdentity identity;
  // The split is at the first colon, so "1:2:3" leaves "2:3" as the inode and is refused.
  if (!parse_number(value.substr(0, colon), identity.device) ||
      !parse_number(value.substr(colon + 1), identity.inode)) {
    return std::nullopt;
  }
  return identity;
}

std::vector<std::string> with_listed_archive(const std::vector<std::string>& environment,
                                             const std::optional<FileIdentity>& identity) {
  // With the "=" included, a variable whose longer name merely begins the same way is kept.
  const std::string prefix = std::string(kListedArchiveVariable) + "=";
  std::vector<std::string> result;
  result.reserve(environment.size() + 1);
  for (const std::string& entry : environment) {
    if (!entry.starts_with(prefix)) result.push_back(entry);
  }
  if (identity) result.push_back(listed_archive_entry(*identity));
  return result;
}

}  // namespace dos
