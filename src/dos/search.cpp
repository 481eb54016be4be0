#include "dos/search.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <system_error>

#include "dos/error.h"
#include "dos/folder_listing.h"
#include "dos/names.h"
#include "dos/path.h"
#include "dos/pattern.h"
#include "dos/typed_names.h"

namespace dos {

namespace {

constexpr std::string_view kEveryName = "*.*";

// The name part of a specification as it was typed, for matching host names: what follows
// its last "\" or "/", else its drive prefix, without the blanks at its end.
std::string_view typed_name_part(std::string_view specification) {
  while (!specification.empty() && specification.back() == ' ') specification.remove_suffix(1);
  const std::size_t last = specification.find_last_of("\\/");
  if (last != std::string_view::npos) return specification.substr(last + 1);
  if (specification.size() >= 2 && specification[1] == ':') return specification.substr(2);
  return specification;
}

}  // namespace

bool SearchPattern::matches(std::string_view dos_name, std::string_view host_name) const {
  return matches_pattern(dos, dos_name) || host.matches(host_name);
}

Text FileSearch::first(const Text& specification, const Machine& on) {
  matches_ = std::vector<Match>();
  next_ = 0;
  const Text full = canonicalize(specification, on);
  const FullPathParts parts = split_full_path(full);
  const SearchPattern pattern{
      parts.name.empty() ? kEveryName : parts.name.view(),
      TypedPattern(parts.name.empty() ? kEveryName : typed_name_part(specification.view()))};
  std::filesystem::path folder;
  try {
    folder = host_folder(parts.directory, on);
  } catch (const RuntimeError& error) {
    if (!error.is(ErrorCode::kPathNotFound)) throw;
    return Text();
  }
  struct stat folder_status {};
  if (::stat(folder.c_str(), &folder_status) != 0) return Text();
  // The first match whose identity is the folder's inode number (a link's is its file's,
  // from a status already), and its place among the matches.
  std::string probe_host_name;
  std::optional<std::size_t> probe;
  {
    FolderListing listing(folder, Detail::kTypes);
    std::vector<bool> matched(listing.size());
    std::size_t matching = 0;
    for (std::size_t i = 0; i < listing.size(); ++i) {
      matched[i] =
          listing.plain_file(i) && pattern.matches(listing.dos_name(i), listing.host_name(i));
      if (!matched[i]) continue;
      if (!probe && listing.device(i) == 0) {
        probe = matching;
        probe_host_name = listing.host_name(i);
      }
      ++matching;
    }
    // The matches need no host name: their room goes before theirs is taken.
    listing.drop_host_names();
    matches_.reserve(matching);  // no room to spare: the folder may hold many
    for (std::size_t i = 0; i < listing.size(); ++i) {
      if (!matched[i]) continue;
      const FileIdentity identity{listing.device(i) != 0 ? listing.device(i) : folder_status.st_dev,
                                  listing.inode(i)};
      matches_.push_back(Match{FixedName(listing.dos_name(i)), identity});
    }
  }
  // The folder's inode numbers are those that a status gives on the file systems in use;
  // one file shows whether this folder's are. Where they are not, each file's status is.
  if (probe && host_file_identity(folder / probe_host_name) != matches_[*probe].identity) {
    identities_by_status(folder, pattern);
  }
  return next();
}

void FileSearch::identities_by_status(const std::filesystem::path& folder,
                                      const SearchPattern& pattern) {
  matches_.clear();
  const FolderListing listing(folder, Detail::kTypes);
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (!listing.plain_file(i) || !pattern.matches(listing.dos_name(i), listing.host_name(i))) {
      continue;
    }
    // A file that went since the folder was read is no match.
    if (const auto identity = host_file_identity(folder / listing.host_name(i))) {
      matches_.push_back(Match{FixedName(listing.dos_name(i)), *identity});
    }
  }
}

Text FileSearch::next() {
  if (next_ >= matches_.size()) {
    identity_ = FileIdentity{};
    matches_ = std::vector<Match>();  // a search that is done holds nothing
    next_ = 0;
    return Text();
  }
  identity_ = matches_[next_].identity;
  return Text(matches_[next_++].name.view());
}

std::vector<Entry> list_directory(const Text& folder, const Machine& on, Detail detail) {
  const std::filesystem::path host = host_path(folder, on);
  std::error_code error;
  if (!std::filesystem::is_directory(host, error)) raise(ErrorCode::kPathNotFound);
  return list_folder(host, detail);
}

std::vector<Entry> list_directory(const Text& folder, Detail detail) {
  return list_directory(folder, machine(), detail);
}

namespace {

FileSearch& process_search() {
  static FileSearch search;
  return search;
}

}  // namespace

Text first_match(const Text& specification) {
  return process_search().first(specification);
}

Text next_match() {
  return process_search().next();
}

FileIdentity match_identity() {
  return process_search().identity();
}

std::size_t matches_left() {
  return process_search().left();
}

}  // namespace dos
