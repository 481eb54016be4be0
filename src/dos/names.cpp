#include "dos/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>

namespace dos {

namespace {

constexpr std::string_view kNamePunctuation = "!#$%&'()-@^_`{}~";

bool is_name_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x80) return false;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return kNamePunctuation.find(c) != std::string_view::npos;
}

std::string capitals(std::string_view name) {
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(), to_capital);
  return out;
}

char to_small(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string small_letters(std::string_view name) {
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(), to_small);
  return out;
}

// Which spelling of a valid 8.3 name takes its capitals first: the capitals themselves,
// then the small letters, then any other spelling in byte order.
enum class Spelling { kCapitals, kSmall, kMixed };

Spelling spelling_of(std::string_view host_name) {
  bool small = false;
  bool capital = false;
  for (const char c : host_name) {
    small = small || (c >= 'a' && c <= 'z');
    capital = capital || (c >= 'A' && c <= 'Z');
  }
  if (!small) return Spelling::kCapitals;
  return capital ? Spelling::kMixed : Spelling::kSmall;
}

// A part of a host name in name characters: capitals, blanks and dots dropped, any other
// refused character or UTF-8 sequence as one "_".
std::string mapped_part(std::string_view part) {
  std::string out;
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '.') continue;
    if (byte >= 0x80 && byte < 0xC0) continue;  // a UTF-8 continuation byte
    out += is_name_char(c) ? to_capital(c) : '_';
  }
  return out;
}

struct ShortNameParts {
  std::string base;
  std::string extension;
};

ShortNameParts short_name_parts(std::string_view host_name) {
  const std::size_t first = host_name.find_first_not_of('.');
  const std::string_view stem = first == std::string_view::npos ? "" : host_name.substr(first);
  const std::size_t dot = stem.rfind('.');
  ShortNameParts parts;
  parts.base = mapped_part(dot == std::string_view::npos ? stem : stem.substr(0, dot));
  if (dot != std::string_view::npos) parts.extension = mapped_part(stem.substr(dot + 1));
  if (parts.base.empty()) parts.base = "_";
  if (parts.extension.size() > 3) parts.extension.resize(3);
  return parts;
}

std::string numbered_name(const ShortNameParts& parts, unsigned number) {
  const std::string tail = "~" + std::to_string(number);
  std::string name = parts.base.substr(0, 8 - std::min<std::size_t>(tail.size(), 8)) + tail;
  if (!parts.extension.empty()) name += "." + parts.extension;
  return name;
}

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kSystem;
}

// The kind of a folder entry from the type its folder gives, a link followed; nothing for a
// dangling link. Where it had to look at the entry's status, followed gets it.
std::optional<EntryKind> entry_kind(int folder_fd, const char* name, unsigned char type,
                                    struct stat* followed = nullptr) {
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat status {};
      if (::fstatat(folder_fd, name, &status, 0) != 0) return std::nullopt;
      if (followed != nullptr) *followed = status;
      return kind_of(status.st_mode);
    }
    default:
      return EntryKind::kSystem;
  }
}

bool user_may_write(int folder_fd, const char* name) {
  return ::faccessat(folder_fd, name, W_OK, AT_EACCESS) == 0;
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
  entry.read_only = !user_may_write(AT_FDCWD, host.c_str());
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
  return user_may_write(AT_FDCWD, path.c_str());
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

namespace {

// The DOS names given so far: positions of the names, in a table of open addressing that
// is sized once for every name a folder can give (each entry gets exactly one), so that it
// never grows and holds 8 bytes a name.
template <typename NameAt>
class TakenNames {
 public:
  TakenNames(std::size_t names, NameAt name_at) : name_at_(name_at) {
    std::size_t size = 16;
    while (size < 2 * names) size *= 2;
    slots_.assign(size, kEmpty);
  }

  bool contains(std::string_view name) const { return slots_[slot_of(name)] != kEmpty; }
  // Records the name now at position (it must not be taken).
  void take(std::uint32_t position) { slots_[slot_of(name_at_(position).view())] = position; }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  // The slot that holds name, or the empty slot where it would go.
  std::size_t slot_of(std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(name)&mask;; slot = (slot + 1) & mask) {
      const std::uint32_t position = slots_[slot];
      if (position == kEmpty || name_at_(position).view() == name) return slot;
    }
  }

  NameAt name_at_;
  std::vector<std::uint32_t> slots_;
};

// Gives the host names, in byte order, their DOS names: name_at(i) is the text that
// receives the name of sorted[i].
template <typename NameAt>
void name_sorted(const std::vector<std::string_view>& sorted, NameAt name_at) {
  // Rule 1's spelling of each valid 8.3 name, for its three passes; other names wait.
  constexpr unsigned char kNotValid = 3;
  constexpr unsigned char kNamed = 4;
  std::vector<unsigned char> spelling(sorted.size(), kNotValid);
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (is_dos_name(sorted[i])) spelling[i] = static_cast<unsigned char>(spelling_of(sorted[i]));
  }
  TakenNames taken(sorted.size(), name_at);
  const auto take = [&](std::size_t i, const std::string& name) {
    if (taken.contains(name)) return false;
    name_at(static_cast<std::uint32_t>(i)) = Text(name);
    taken.take(static_cast<std::uint32_t>(i));
    return true;
  };
  for (const Spelling pass : {Spelling::kCapitals, Spelling::kSmall, Spelling::kMixed}) {
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      if (spelling[i] != static_cast<unsigned char>(pass)) continue;
      if (take(i, capitals(sorted[i]))) spelling[i] = kNamed;
    }
  }
  // The next number to try for each BASE~N.EXT shape, so that many long names of one
  // shape do not each count up from 1.
  std::unordered_map<std::string, unsigned> next_number;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (spelling[i] == kNamed) continue;
    const ShortNameParts parts = short_name_parts(sorted[i]);
    unsigned& number = next_number[parts.base.substr(0, 6) + "." + parts.extension];
    if (number == 0) number = 1;
    std::string name = numbered_name(parts, number);
    while (!take(i, name)) name = numbered_name(parts, ++number);
    ++number;
  }
}

}  // namespace

std::vector<Text> short_names(const std::vector<std::string>& host_names) {
  std::vector<std::size_t> order(host_names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  std::vector<std::string_view> sorted;
  sorted.reserve(order.size());
  for (const std::size_t i : order) sorted.emplace_back(host_names[i]);
  std::vector<Text> by_order(sorted.size());
  name_sorted(sorted, [&](std::uint32_t i) -> Text& { return by_order[i]; });
  std::vector<Text> names(host_names.size());
  for (std::size_t k = 0; k < order.size(); ++k) names[order[k]] = std::move(by_order[k]);
  return names;
}

std::vector<Entry> list_folder(const std::filesystem::path& folder, Detail detail, int* errno_out) {
  std::vector<Entry> entries;
  if (errno_out != nullptr) *errno_out = 0;
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    if (errno_out != nullptr) *errno_out = errno;
    return entries;
  }
  const int folder_fd = ::dirfd(dir.get());
  while (const dirent* record = ::readdir(dir.get())) {
    const std::string_view name(record->d_name);
    if (name == "." || name == "..") continue;
    Entry entry;
    entry.host_name = name;
    entry.hidden = name.front() == '.';
    struct stat followed {};
    const std::optional<EntryKind> kind =
        entry_kind(folder_fd, record->d_name, record->d_type, &followed);
    if (!kind) continue;  // a dangling link
    entry.kind = *kind;
    entry.inode = record->d_ino;
    if (followed.st_ino != 0) {
      entry.inode = followed.st_ino;
      entry.device = followed.st_dev;
    }
    if (detail == Detail::kFull) entry.read_only = !user_may_write(folder_fd, record->d_name);
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.host_name < b.host_name; });
  std::vector<std::string_view> host_names;
  host_names.reserve(entries.size());
  for (const Entry& entry : entries) host_names.emplace_back(entry.host_name);
  name_sorted(host_names, [&](std::uint32_t i) -> Text& { return entries[i].dos_name; });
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
