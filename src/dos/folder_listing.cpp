/*
 * Reads a host folder in one pass into a block of name bytes and an array of fixed-size records
 * that point into it. The records are then sorted by host name, and DOS names are worked out over
 * that order, so one index serves both the records and the DOS names. Kinds come from the type the
 * folder reports where that suffices, and from a status call for links and unknown types.
 */
#include "dos/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <numeric>

#include "dos/name_rule.h"

namespace dos {

namespace {

// Expects a mode obtained by following links; devices, sockets and pipes all become kSystem.
EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kSystem;
}

constexpr std::size_t kMaxPlace = std::numeric_limits<std::uint32_t>::max();

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::optional<EntryKind> entry_kind(int folder_fd, const char* name, unsigned char type,
                                    struct stat* followed) {
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat status {};
      // Flags of 0 make the call follow a link, so the kind is the target's. Any failure, not just
      // a missing target, gives nothing.
      if (::fstatat(folder_fd, name, &status, 0) != 0) return std::nullopt;
      if (followed != nullptr) *followed = status;
      return kind_of(status.st_mode);
    }
    default:
      return EntryKind::kSystem;
  }
}

// AT_EACCESS checks with the effective user and group, as a real open would; a link is judged by
// its target.
bool user_may_write_at(int folder_fd, const char* name) {
  return ::faccessat(folder_fd, name, W_OK, AT_EACCESS) == 0;
}

FolderListing::FolderListing(const std::filesystem::path& folder, Detail detail, int* errno_out) {
  if (errno_out != nullptr) *errno_out = 0;
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    if (errno_out != nullptr) *errno_out = errno;
    return;
  }
  const int folder_fd = ::dirfd(dir.get());
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    // Zeroed afresh for each entry, so that a nonzero inode below means entry_kind filled it for
    // this very entry.
    struct stat followed {};
    const std::optional<EntryKind> kind =
        entry_kind(folder_fd, entry->d_name, entry->d_type, &followed);
    if (!kind) continue;  // a dangling link
    // A name's place is kept in 32 bits.
    if (names_.size() > kMaxPlace - name.size()) throw std::bad_alloc();
    Record record;
    record.name_at = static_cast<std::uint32_t>(names_.size());
    names_.append(name.data(), name.size());
    record.name_size = static_cast<std::uint16_t>(name.size());
    record.kind = static_cast<std::uint8_t>(*kind);
    record.hidden = name.front() == '.';
    record.inode = entry->d_ino;
    if (followed.st_ino != 0) {
      record.inode = followed.st_ino;
      record.device = followed.st_dev;
    }
    // Costs a system call per entry, so it is made for kFull alone; otherwise read_only stays
    // false whatever the permissions.
    if (detail == Detail::kFull) record.read_only = !user_may_write_at(folder_fd, entry->d_name);
    records_.push_back(record);
  }
  // Must precede the DOS names, which are stored by sorted position and would otherwise belong to
  // other records.
  sort_by_host_name();
  dos_names_ = ListingArray<FixedName>(size());
  name_in_order(
      size(), [&](std::size_t index) { return host_name(index); }, dos_names_.span());
}

void FolderListing::sort_by_host_name() {
  // The sort goes by keys that hold each name's first bytes, so that most comparisons need
  // not reach the names; then the records move once into the order found.
  struct Key {
    std::uint64_t head = 0;  // the first 8 bytes, the first the highest, 0 past the end
    std::uint32_t name_at = 0;
    std::uint16_t name_size = 0;
    std::uint32_t record = 0;
  };
  ListingArray<Key> keys(records_.size());
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    const Record& record = records_[i];
    const std::string_view name = name_of(record);
    Key& key = keys[i];
    for (std::size_t k = 0; k < 8; ++k) {
      const auto byte = k < name.size() ? static_cast<unsigned char>(name[k]) : 0U;
      // "AB" gives 0x4142000000000000, below "ABC" with 0x4142430000000000.
      key.head = key.head << 8 | byte;
    }
    key.name_at = record.name_at;
    key.name_size = record.name_size;
    key.record = i;
  }
  // A name holds no NUL byte, so a name that ends within the head sorts before its longer
  // ones, as in byte order.
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.head != b.head) return a.head < b.head;
    // Reached on equal heads only; compares the whole names, bytes taken as unsigned, which agrees
    // with the head's order.
    return std::string_view(names_.begin() + a.name_at, a.name_size) <
           std::string_view(names_.begin() + b.name_at, b.name_size);
  });
  // Each cycle of the permutation is followed once, with one record held aside.
  for (std::uint32_t start = 0; start < keys.size(); ++start) {
    if (keys[start].record == start) continue;
    const Record held = records_[start];
    std::uint32_t at = start;
    for (;;) {
      const std::uint32_t from = keys[at].record;
      // Marks the position as filled, so the outer loop skips it later. With keys naming records
      // 2, 0, 1, start 0 holds record 0 aside, moves 2 to position 0 and 1 to position 2, then
      // puts the held one at position 1.
      keys[at].record = at;
      if (from == start) {
        records_[at] = held;
        break;
      }
      records_[at] = records_[from];
      at = from;
    }
  }
}

bool FolderListing::plain_file(std::size_t index) const {
  return kind(index) == EntryKind::kFile && !hidden(index);
}

Entry FolderListing::entry(std::size_t index) const {
  const Record& record = this->record(index);
  Entry entry;
  entry.host_name = name_of(record);
  entry.dos_name = Text(dos_name(index));
  entry.kind = kind(index);
  entry.hidden = record.hidden;
  entry.read_only = record.read_only;
  return entry;
}

}  // namespace dos
