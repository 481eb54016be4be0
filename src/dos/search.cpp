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

namespace dos {

namespace {

constexpr std::string_view kEveryName = "*.*";

}  // namespace

Text FileSearch::first(const Text& specification, const Machine& on) {
  matches_ = std::vector<Match>();
  next_ = 0;
  const Text full = canonicalize(specification, on);
  const FullPathParts parts = split_full_path(full);
  const std::string_view pattern = parts.name.empty() ? kEveryName : parts.name.view();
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
    const auto matches = [&](std::size_t i) {
      return listing.plain_file(i) && matches_pattern(pattern, listing.dos_name(i));
    };
    std::size_t matching = 0;
    for (std::size_t i = 0; i < listing.size(); ++i) {
      if (!matches(i)) continue;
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
      if (!matches(i)) continue;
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
                                      std::string_view pattern) {
  matches_.clear();
  const FolderListing listing(folder, Detail::kTypes);
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (!listing.plain_file(i) || !matches_pattern(pattern, listing.dos_name(i))) continue;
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
