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

#include "dos/codepage.h"
#include "dos/fixed_name.h"
#include "dos/folder_listing.h"
#include "dos/host_walk.h"
#include "dos/name_family.h"
#include "dos/name_rule.h"
#include "dos/typed_names.h"

namespace dos {

namespace {

// The entry host_name of a folder, named to the host as call_name from folder_fd, of the type
// its folder gives (DT_UNKNOWN: not known), with its capitals as DOS name; nothing when it does
// not exist or is a dangling link.
std::optional<Entry> entry_named_at(int folder_fd, const char* call_name,
                                    std::string_view host_name, unsigned char type) {
  const std::optional<EntryKind> kind = entry_kind(folder_fd, call_name, type);
  if (!kind) return std::nullopt;
  Entry entry;
  entry.host_name = host_name;
  entry.dos_name = Text(capitals(host_name));
  entry.hidden = host_name.front() == '.';
  entry.kind = *kind;
  entry.read_only = !user_may_write_at(folder_fd, call_name);
  return entry;
}

// The same for the entry host_name of folder.
std::optional<Entry> entry_named(const std::filesystem::path& folder, std::string_view host_name,
                                 unsigned char type) {
  const std::filesystem::path host = folder / std::string(host_name);
  return entry_named_at(AT_FDCWD, host.c_str(), host_name, type);
}

// A valid DOS name in capitals as the host spells it, in those capitals or else in small
// letters (see find_plain_spelling), each looked up by entry(host name).
template <typename Lookup>
std::optional<Entry> plain_spelling(std::string_view dos_name, Lookup entry) {
  // A host entry spelt like a valid DOS name in capitals always keeps that name, and one in
  // small letters does when there is none in capitals: rule 1 takes them first, before
  // any name is numbered.
  if (!is_dos_name(dos_name) || capitals(dos_name) != dos_name) return std::nullopt;
  if (std::optional<Entry> found = entry(std::string(dos_name))) return found;
  const std::string small = small_letters(dos_name);
  if (small == dos_name) return std::nullopt;
  return entry(small);
}

bool same_capitals(std::string_view host_name, std::string_view dos_name) {
  return host_name.size() == dos_name.size() &&
         std::equal(host_name.begin(), host_name.end(), dos_name.begin(),
                    [](char host, char dos) { return to_capital(host) == dos; });
}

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

FolderNames::FolderNames(std::filesystem::path folder)
    : folder_(std::move(folder)), entries_(folder_entries(folder_)) {}

const std::vector<FolderNames::Record>& FolderNames::records() const {
  if (records_.size() != entries_->records().size()) {
    records_.reserve(entries_->records().size());
    for (const FolderEntries::Record& record : entries_->records()) {
      records_.push_back(Record{entries_->name(record), record.type});
    }
  }
  return records_;
}

std::optional<Entry> FolderNames::resolved(const Record& record) const {
  return entry_named(folder_, record.host_name, record.type);
}

bool FolderNames::listed(const Record& record) const {
  return (record.type != DT_LNK && record.type != DT_UNKNOWN) ||
         entry_kind(AT_FDCWD, (folder_ / record.host_name).c_str(), record.type).has_value();
}

std::vector<const FolderNames::Record*> FolderNames::family(const NameShape& shape,
                                                            bool& holds_links) const {
  holds_links = false;
  std::vector<const Record*> competing;
  for (const Record& record : records()) {
    if (!competes(record.host_name, shape)) continue;
    holds_links = holds_links || record.type == DT_LNK || record.type == DT_UNKNOWN;
    if (listed(record)) competing.push_back(&record);
  }
  std::sort(competing.begin(), competing.end(),
            [](const Record* a, const Record* b) { return a->host_name < b->host_name; });
  return competing;
}

std::vector<FixedName> FolderNames::named(const std::vector<const Record*>& family) {
  std::vector<FixedName> names(family.size());
  name_in_order(
      family.size(), [&](std::size_t i) -> std::string_view { return family[i]->host_name; },
      names);
  return names;
}

void FolderNames::remember(const std::vector<const Record*>& family,
                           const std::vector<FixedName>& names, std::size_t digits) const {
  for (std::size_t i = 0; i < family.size(); ++i) {
    const std::string_view name = names[i].view();
    // Exact are the names of rule 1 and the numbers of the family's width or narrower.
    const bool exact = number_digits(name) <= digits || (is_dos_name(family[i]->host_name) &&
                                                         name == capitals(family[i]->host_name));
    if (exact) entries_->know(index_of(*family[i]), names[i]);
  }
}

std::optional<std::size_t> FolderNames::known_as(std::string_view dos_name) const {
  const std::span<const FixedName> known = entries_->dos_names();
  for (std::size_t i = 0; i < known.size(); ++i) {
    if (known[i].view() == dos_name) return i;
  }
  return std::nullopt;
}

std::optional<Entry> FolderNames::find(std::string_view dos_name) const {
  if (const std::optional<NameShape> shape = generated_shape(dos_name)) {
    // A name found before is taken from the entries as they stand, without their records.
    if (const std::optional<std::size_t> known = known_as(dos_name)) {
      const FolderEntries::Record& record = entries_->records()[*known];
      std::optional<Entry> entry = entry_named(folder_, entries_->name(record), record.type);
      if (entry) entry->dos_name = Text(dos_name);
      return entry;
    }
    bool holds_links = false;
    const std::vector<const Record*> competing = family(*shape, holds_links);
    const std::vector<FixedName> names = named(competing);
    // Whether a link dangles may change while the folder does not: such a family is not
    // remembered.
    if (!holds_links) remember(competing, names, shape->digits);
    const Record* found = nullptr;
    for (std::size_t i = 0; i < competing.size() && found == nullptr; ++i) {
      if (names[i].view() == dos_name) found = competing[i];
    }
    if (found == nullptr) return std::nullopt;
    std::optional<Entry> entry = resolved(*found);
    if (entry) entry->dos_name = Text(dos_name);
    return entry;
  }
  // Rule 1 alone: of the host names whose capitals these are, the capitals, then the small
  // letters, then the first in byte order, leaving out dangling links as the listing does.
  const Record* winner = rule_one_winner(dos_name);
  return winner == nullptr ? std::nullopt : resolved(*winner);
}

const FolderNames::Record* FolderNames::rule_one_winner(std::string_view dos_name) const {
  std::vector<const Record*> spellings;
  for (const Record& record : records()) {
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
    if (listed(*record)) return record;
  }
  return nullptr;
}

Text FolderNames::dos_name_of(const Record& record) const {
  const std::span<const FixedName> known = entries_->dos_names();
  if (!known.empty() && !known[index_of(record)].empty()) {
    return Text(known[index_of(record)].view());
  }
  if (is_dos_name(record.host_name)) {
    const std::string name = capitals(record.host_name);
    if (rule_one_winner(name) == &record) return Text(name);
  }
  // Its number has as many digits as the widest shape that gives it one of its own width.
  for (std::size_t digits = 1;; ++digits) {
    bool holds_links = false;
    const std::vector<const Record*> competing =
        family(numbered_shape(record.host_name, digits), holds_links);
    const std::vector<FixedName> names = named(competing);
    if (!holds_links) remember(competing, names, digits);
    const auto at = std::find(competing.begin(), competing.end(), &record);
    if (at == competing.end()) return Text();  // not listed
    const std::string_view name = names[static_cast<std::size_t>(at - competing.begin())].view();
    if (number_digits(name) <= digits) return Text(name);
  }
}

Text FolderNames::dos_name_of(std::string_view host_name) const {
  for (const Record& record : records()) {
    if (record.host_name == host_name) return listed(record) ? dos_name_of(record) : Text();
  }
  return Text();
}

std::optional<Entry> FolderNames::find_typed(std::string_view typed) const {
  std::string exact;
  for (const char c : typed) exact += cp437_to_utf8(static_cast<unsigned char>(c));
  const Record* found = nullptr;
  for (const Record& record : records()) {
    if (!typed_name_equals(typed, record.host_name) || !listed(record)) continue;
    if (record.host_name == exact) {
      found = &record;
      break;
    }
    if (found == nullptr || record.host_name < found->host_name) found = &record;
  }
  if (found == nullptr) return std::nullopt;
  std::optional<Entry> entry = resolved(*found);
  if (entry) entry->dos_name = dos_name_of(*found);
  return entry;
}

std::optional<Entry> find_plain_spelling(const std::filesystem::path& folder,
                                         std::string_view dos_name) {
  return plain_spelling(dos_name, [&](const std::string& host_name) {
    return entry_named(folder, host_name, DT_UNKNOWN);
  });
}

std::optional<Entry> find_dos_name(const std::filesystem::path& folder, std::string_view dos_name) {
  if (std::optional<Entry> entry = find_plain_spelling(folder, dos_name)) return entry;
  return FolderNames(folder).find(dos_name);
}

std::optional<Entry> find_dos_name_at(int folder_fd, std::string_view dos_name) {
  std::optional<Entry> entry = plain_spelling(dos_name, [&](const std::string& host_name) {
    return entry_named_at(folder_fd, host_name.c_str(), host_name, DT_UNKNOWN);
  });
  if (entry) return entry;
  return FolderNames(descriptor_path(folder_fd)).find(dos_name);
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
  return FolderNames(folder).dos_name_of(host_name);
}

std::optional<Entry> find_typed_name(const std::filesystem::path& folder, std::string_view typed) {
  return FolderNames(folder).find_typed(typed);
}

}  // namespace dos
