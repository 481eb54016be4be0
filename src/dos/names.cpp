#include "dos/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <utility>

#include "dos/fixed_name.h"
#include "dos/folder_listing.h"
#include "dos/name_rule.h"

namespace dos {

namespace {

char to_small(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string small_letters(std::string_view name) {
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(), to_small);
  return out;
}

// The entry host_name of folder, of the type its folder gives (DT_UNKNOWN: not known), with
// its capitals as DOS name; nothing when it does not exist or is a dangling link.
std::optional<Entry> entry_named(const std::filesystem::path& folder, const std::string& host_name,
                                 unsigned char type) {
  const std::filesystem::path host = folder / host_name;
  const std::optional<EntryKind> kind = entry_kind(AT_FDCWD, host.c_str(), type);
  if (!kind) return std::nullopt;
  Entry entry;
  entry.host_name = host_name;
  entry.dos_name = Text(capitals(host_name));
  entry.hidden = host_name.front() == '.';
  entry.kind = *kind;
  entry.read_only = !user_may_write_at(AT_FDCWD, host.c_str());
  return entry;
}

bool same_capitals(std::string_view host_name, std::string_view dos_name) {
  return host_name.size() == dos_name.size() &&
         std::equal(host_name.begin(), host_name.end(), dos_name.begin(),
                    [](char host, char dos) { return to_capital(host) == dos; });
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool user_may_write(const std::filesystem::path& path) {
  return user_may_write_at(AT_FDCWD, path.c_str());
}

bool is_dos_name(std::string_view host_name) {
  const std::size_t dot = host_name.find('.');
  const std::string_view base = host_name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : host_name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
  return std::all_of(base.begin(), base.end(), is_name_char) &&
         std::all_of(extension.begin(), extension.end(), is_name_char);
}

std::vector<Text> short_names(const std::vector<std::string>& host_names) {
  std::vector<std::size_t> order(host_names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  std::vector<FixedName> by_order(order.size());
  name_in_order(
      order.size(), [&](std::size_t k) -> std::string_view { return host_names[order[k]]; },
      by_order);
  std::vector<Text> names(host_names.size());
  for (std::size_t k = 0; k < order.size(); ++k) names[order[k]] = Text(by_order[k].view());
  return names;
}

std::vector<Entry> list_folder(const std::filesystem::path& folder, Detail detail, int* errno_out) {
  const FolderListing listing(folder, detail, errno_out);
  std::vector<Entry> entries;
  entries.reserve(listing.size());
  for (std::size_t i = 0; i < listing.size(); ++i) entries.push_back(listing.entry(i));
  return entries;
}

FolderNames::FolderNames(std::filesystem::path folder) : folder_(std::move(folder)) {
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder_.c_str()));
  if (!dir) return;
  while (const dirent* record = ::readdir(dir.get())) {
    const std::string_view name(record->d_name);
    if (name == "." || name == "..") continue;
    records_.push_back(Record{std::string(name), record->d_type});
  }
}

std::optional<Entry> FolderNames::resolved(const Record& record) const {
  return entry_named(folder_, record.host_name, record.type);
}

std::optional<Entry> FolderNames::find(std::string_view dos_name) const {
  if (dos_name.find('~') != std::string_view::npos) {
    // The whole rule, over the entries the listing would hold.
    std::vector<const Record*> listed;
    std::vector<std::string> host_names;
    for (const Record& record : records_) {
      if ((record.type == DT_LNK || record.type == DT_UNKNOWN) &&
          !entry_kind(AT_FDCWD, (folder_ / record.host_name).c_str(), record.type)) {
        continue;  // a dangling link
      }
      listed.push_back(&record);
      host_names.push_back(record.host_name);
    }
    const std::vector<Text> names = short_names(host_names);
    for (std::size_t i = 0; i < listed.size(); ++i) {
      if (names[i].view() != dos_name) continue;
      std::optional<Entry> entry = resolved(*listed[i]);
      if (entry) entry->dos_name = names[i];
      return entry;
    }
    return std::nullopt;
  }
  // Rule 1 alone: of the host names whose capitals these are, the capitals, then the small
  // letters, then the first in byte order, leaving out dangling links as the listing does.
  std::vector<const Record*> spellings;
  for (const Record& record : records_) {
    if (is_dos_name(record.host_name) && same_capitals(record.host_name, dos_name)) {
      spellings.push_back(&record);
    }
  }
  std::sort(spellings.begin(), spellings.end(), [](const Record* a, const Record* b) {
    const Spelling first = spelling_of(a->host_name);
    const Spelling second = spelling_of(b->host_name);
    return first != second ? first < second : a->host_name < b->host_name;
  });
  for (const Record* record : spellings) {
    if (std::optional<Entry> entry = resolved(*record)) return entry;
  }
  return std::nullopt;
}

std::optional<Entry> find_plain_spelling(const std::filesystem::path& folder,
                                         std::string_view dos_name) {
  // A host entry spelt like a valid DOS name in capitals always keeps that name, and one in
  // small letters does when there is none in capitals: rule 1 takes them first, before
  // any name is numbered.
  if (!is_dos_name(dos_name) || capitals(dos_name) != dos_name) return std::nullopt;
  if (std::optional<Entry> entry = entry_named(folder, std::string(dos_name), DT_UNKNOWN)) {
    return entry;
  }
  const std::string small = small_letters(dos_name);
  if (small == dos_name) return std::nullopt;
  return entry_named(folder, small, DT_UNKNOWN);
}

std::optional<Entry> find_dos_name(const std::filesystem::path& folder, std::string_view dos_name) {
  if (std::optional<Entry> entry = find_plain_spelling(folder, dos_name)) return entry;
  return FolderNames(folder).find(dos_name);
}

Text dos_name_of(const std::filesystem::path& folder, const std::string& host_name) {
  if (is_dos_name(host_name) && spelling_of(host_name) != Spelling::kMixed) {
    // Such an entry keeps its capitals unless it is in small letters and an entry in
    // capitals (not a dangling link) took them.
    const std::string name = capitals(host_name);
    struct stat status {};
    if (::stat((folder / host_name).c_str(), &status) == 0 &&
        (name == host_name || ::stat((folder / name).c_str(), &status) != 0)) {
      return Text(name);
    }
  }
  for (Entry& entry : list_folder(folder, Detail::kTypes)) {
    if (entry.host_name == host_name) return std::move(entry.dos_name);
  }
  return Text();
}

}  // namespace dos
