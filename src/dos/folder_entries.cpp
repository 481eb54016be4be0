#include "dos/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

namespace dos {

namespace {

std::size_t known_names(const FolderEntries& entries) {
  return static_cast<std::size_t>(
      std::count_if(entries.dos_names().begin(), entries.dos_names().end(),
                    [](const FixedName& name) { return !name.empty(); }));
}

constexpr const char* kHandOverVariable = "QUILLET_FOLDER_NAMES";
constexpr std::size_t kMostWatched = 8;
// Reports held for one folder before it is simply read afresh at its next use.
constexpr std::size_t kMostChanges = 100000;
// The bytes of reports read at once.
constexpr std::size_t kReportsSize = 64 * 1024;

// File systems whose every change passes through this kernel, and so through its reports.
constexpr std::array<unsigned long, 5> kLocalFileSystems = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0xF2F52010,  // f2fs
};

struct Stamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_s = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_s = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp stamp_of(const struct stat& status) {
  return Stamp{status.st_dev,          status.st_ino,         status.st_mtim.tv_sec,
               status.st_mtim.tv_nsec, status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::shared_ptr<FolderEntries> read_entries(const std::filesystem::path& folder) {
  auto entries = std::make_shared<FolderEntries>();
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return entries;
  while (const dirent* record = ::readdir(dir.get())) {
    const std::string_view name(record->d_name);
    if (name == "." || name == "..") continue;
    entries->add(name, record->d_type);
  }
  return entries;
}

bool on_local_file_system(const std::filesystem::path& folder) {
  struct statfs status {};
  if (::statfs(folder.c_str(), &status) != 0) return false;
  return std::find(kLocalFileSystems.begin(), kLocalFileSystems.end(),
                   static_cast<unsigned long>(status.f_type)) != kLocalFileSystems.end();
}

// The hand-over file: a header, the records, the names, then the DOS names known (one per
// record, or none).
struct HandOverHeader {
  std::array<char, 8> magic{};
  Stamp stamp;
  std::uint64_t records = 0;
  std::uint64_t names_size = 0;
  std::uint64_t dos_names = 0;
};
constexpr std::array<char, 8> kMagic = {'Q', 'F', 'N', 'A', 'M', 'E', 'S', '2'};

bool read_all(int fd, void* into, std::size_t size, off_t at) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, at);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    at += got;
  }
  return true;
}

bool write_all(int fd, const void* from, std::size_t size, off_t at) {
  const auto* bytes = static_cast<const char*>(from);
  while (size > 0) {
    const ssize_t put = ::pwrite(fd, bytes, size, at);
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
    at += put;
  }
  return true;
}

// The descriptor of the hand-over file this process inherited, -1 when none.
int inherited_hand_over() {
  static const int fd = [] {
    const char* value = std::getenv(kHandOverVariable);
    if (value == nullptr) return -1;
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || number < 0 || number > std::numeric_limits<int>::max()) {
      return -1;
    }
    struct stat status {};
    if (::fstat(static_cast<int>(number), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return static_cast<int>(number);
  }();
  return fd;
}

// The entries handed over for the folder whose status is status, if they carry its stamp.
std::shared_ptr<FolderEntries> handed_over(const struct stat& status) {
  const int fd = inherited_hand_over();
  if (fd < 0) return nullptr;
  HandOverHeader header;
  if (!read_all(fd, &header, sizeof header, 0) || header.magic != kMagic ||
      header.stamp != stamp_of(status)) {
    return nullptr;
  }
  struct stat file {};
  const std::uint64_t records_size = header.records * sizeof(FolderEntries::Record);
  if (::fstat(fd, &file) != 0) return nullptr;
  const auto file_size = static_cast<std::uint64_t>(file.st_size);
  if (header.records > file_size || header.names_size > file_size ||
      (header.dos_names != 0 && header.dos_names != header.records)) {
    return nullptr;
  }
  const std::uint64_t dos_names_size = header.dos_names * sizeof(FixedName);
  if (sizeof header + records_size + header.names_size + dos_names_size != file_size) {
    return nullptr;
  }
  // Mapped, not copied: the program that handed them over waits while this one runs. The
  // copy is private, so the DOS names this process finds stay its own.
  void* mapping = ::mmap(nullptr, file_size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  if (mapping == MAP_FAILED) return nullptr;
  auto entries = std::make_shared<FolderEntries>();
  char* bytes = static_cast<char*>(mapping);
  char* names_at = bytes + sizeof header + records_size;
  entries->adopt(
      mapping, file_size,
      {reinterpret_cast<const FolderEntries::Record*>(bytes + sizeof header), header.records},
      {names_at, header.names_size},
      {reinterpret_cast<FixedName*>(names_at + header.names_size), header.dos_names});
  if (std::memcmp(bytes, &header, sizeof header) != 0) return nullptr;  // rewritten meanwhile
  for (const FolderEntries::Record& record : entries->records()) {
    if (std::uint64_t{record.name_at} + record.name_size > header.names_size) return nullptr;
  }
  for (const FixedName& name : entries->dos_names()) {
    if (!name.sound()) return nullptr;
  }
  return entries;
}

class Watches {
 public:
  Watches() = default;
  Watches(const Watches&) = delete;
  Watches& operator=(const Watches&) = delete;
  ~Watches() {
    if (inotify_ >= 0) ::close(inotify_);
  }

  std::shared_ptr<const FolderEntries> entries(const std::filesystem::path& folder);

 private:
  struct Watched {
    int watch = -1;
    Stamp stamp;  // as it stood before the entries were last brought up to date
    std::shared_ptr<const FolderEntries> entries;
    std::vector<std::pair<std::string, bool>> changes;  // reported since: name, now present
    bool stale = false;                                 // a report may have been lost
    unsigned uses = 0;
    std::uint64_t last_use = 0;
  };

  void drain();
  // Applies the reports held for a folder, by the path that names it now.
  void bring_up_to_date(Watched& watched, const Stamp& stamp, const std::filesystem::path& folder);
  void hand_over(const Watched& watched);
  Watched* watched_as(int watch);
  void forget(std::size_t index);

  int inotify_ = -1;
  // Read into by drain; made with the first watch, so that a program that keeps no folder
  // never touches it.
  std::vector<char> reports_;
  std::vector<Watched> folders_;
  std::uint64_t clock_ = 0;
  int hand_over_ = -1;
  const FolderEntries* handed_entries_ = nullptr;
  Stamp handed_stamp_;
  std::size_t handed_known_ = 0;
};

Watches::Watched* Watches::watched_as(int watch) {
  for (Watched& watched : folders_) {
    if (watched.watch == watch) return &watched;
  }
  return nullptr;
}

void Watches::forget(std::size_t index) {
  ::inotify_rm_watch(inotify_, folders_[index].watch);
  folders_.erase(folders_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Watches::drain() {
  std::vector<char>& buffer = reports_;
  if (buffer.empty()) buffer.resize(kReportsSize);
  for (;;) {
    const ssize_t got = ::read(inotify_, buffer.data(), buffer.size());
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* name = buffer.data() + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        for (Watched& watched : folders_) watched.stale = true;
        continue;
      }
      Watched* watched = watched_as(event.wd);
      if (watched == nullptr) continue;
      if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0 ||
          watched->changes.size() >= kMostChanges) {
        watched->stale = true;
        continue;
      }
      if (event.len == 0) continue;
      watched->changes.emplace_back(std::string(name),
                                    (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0);
    }
  }
}

void Watches::bring_up_to_date(Watched& watched, const Stamp& stamp,
                               const std::filesystem::path& folder) {
  watched.stamp = stamp;
  if (watched.changes.empty()) return;
  std::unordered_map<std::string_view, bool> present;  // the last report of each name wins
  for (const auto& [name, now_present] : watched.changes) present[name] = now_present;
  const FolderEntries& old = *watched.entries;
  // A name made and removed again since (as the archiver's undo record is) changes nothing:
  // the entries, and the names found for them, stay.
  const auto held_before = [&](std::string_view name) {
    return std::any_of(
        old.records().begin(), old.records().end(),
        [&](const FolderEntries::Record& record) { return old.name(record) == name; });
  };
  if (std::none_of(present.begin(), present.end(), [&](const auto& change) {
        return change.second || held_before(change.first);
      })) {
    watched.changes.clear();
    return;
  }
  auto entries = std::make_shared<FolderEntries>();
  entries->reserve(old.names().size(), old.records().size());
  for (const FolderEntries::Record& record : old.records()) {
    const std::string_view name = old.name(record);
    if (!present.contains(name)) entries->add(name, record.type);
  }
  for (const auto& [name, now_present] : present) {
    if (!now_present) continue;
    struct stat status {};
    const std::filesystem::path path = folder / std::string(name);
    if (::lstat(path.c_str(), &status) != 0) continue;  // gone again since
    entries->add(name, static_cast<unsigned char>(IFTODT(status.st_mode)));
  }
  watched.changes.clear();
  watched.entries = std::move(entries);
}

void Watches::hand_over(const Watched& watched) {
  const std::size_t known = known_names(*watched.entries);
  if (handed_entries_ == watched.entries.get() && handed_stamp_ == watched.stamp &&
      handed_known_ == known) {
    return;
  }
  if (hand_over_ < 0) {
    hand_over_ = ::memfd_create("quillet-folder-names", 0);  // inherited by the programs started
    if (hand_over_ < 0) return;
    if (::setenv(kHandOverVariable, std::to_string(hand_over_).c_str(), 1) != 0) {
      ::close(std::exchange(hand_over_, -1));
      return;
    }
  }
  const FolderEntries& entries = *watched.entries;
  HandOverHeader header;
  header.magic = kMagic;
  header.stamp = watched.stamp;
  header.records = entries.records().size();
  header.names_size = entries.names().size();
  header.dos_names = known == 0 ? 0 : entries.dos_names().size();
  const std::size_t records_size = entries.records().size() * sizeof(FolderEntries::Record);
  const auto names_at = static_cast<off_t>(sizeof header + records_size);
  if (handed_entries_ == watched.entries.get() && handed_known_ == known) {
    // The same entries and names in a folder that shows a new stamp: the header alone.
    if (!write_all(hand_over_, &header, sizeof header, 0)) handed_entries_ = nullptr;
    handed_stamp_ = watched.stamp;
    return;
  }
  // The header goes in last, so that a file cut short by a failure matches no folder.
  HandOverHeader blank = header;
  blank.magic = {};
  const bool written =
      ::ftruncate(hand_over_, 0) == 0 && write_all(hand_over_, &blank, sizeof blank, 0) &&
      write_all(hand_over_, entries.records().data(), records_size, sizeof header) &&
      write_all(hand_over_, entries.names().data(), entries.names().size(), names_at) &&
      write_all(hand_over_, entries.dos_names().data(), header.dos_names * sizeof(FixedName),
                names_at + static_cast<off_t>(entries.names().size())) &&
      write_all(hand_over_, &header, sizeof header, 0);
  handed_entries_ = written ? watched.entries.get() : nullptr;
  handed_stamp_ = watched.stamp;
  handed_known_ = known;
}

std::shared_ptr<const FolderEntries> Watches::entries(const std::filesystem::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return read_entries(folder);
  }
  const Stamp stamp = stamp_of(status);  // before the reports are read
  if (inotify_ >= 0) drain();
  // Known by device and inode: the path walk names folders by descriptors whose numbers
  // serve other folders later.
  const auto found = std::find_if(folders_.begin(), folders_.end(), [&](const Watched& watched) {
    return watched.stamp.device == stamp.device && watched.stamp.inode == stamp.inode;
  });
  if (found != folders_.end()) {
    if (!found->stale) {
      bring_up_to_date(*found, stamp, folder);
      found->last_use = ++clock_;
      ++found->uses;
      hand_over(*found);
      return found->entries;
    }
    forget(static_cast<std::size_t>(found - folders_.begin()));
  }
  if (std::shared_ptr<FolderEntries> given = handed_over(status)) return given;
  std::shared_ptr<FolderEntries> read = read_entries(folder);
  if (read->records().size() < kWatchedFrom || !on_local_file_system(folder)) return read;
  if (inotify_ < 0) inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return read;
  const int watch = ::inotify_add_watch(inotify_, folder.c_str(),
                                        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                            IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  if (watch < 0) return read;
  // The same folder by another path shares the watch: one of them is kept.
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (folders_[i].watch == watch) {
      folders_.erase(folders_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (folders_.size() >= kMostWatched) {
    const auto oldest = std::min_element(
        folders_.begin(), folders_.end(),
        [](const Watched& a, const Watched& b) { return a.last_use < b.last_use; });
    forget(static_cast<std::size_t>(oldest - folders_.begin()));
  }
  Watched watched;
  watched.watch = watch;
  watched.stamp = stamp;
  watched.entries = read_entries(folder);  // again under the watch: nothing changed unreported
  watched.uses = 1;
  watched.last_use = ++clock_;
  folders_.push_back(std::move(watched));
  return folders_.back().entries;
}

}  // namespace

FolderEntries::~FolderEntries() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapping_size_);
}

void FolderEntries::add(std::string_view name, unsigned char type) {
  if (read_names_.size() > std::numeric_limits<std::uint32_t>::max() - name.size()) return;
  read_records_.push_back(Record{static_cast<std::uint32_t>(read_names_.size()),
                                 static_cast<std::uint16_t>(name.size()), type});
  read_names_ += name;
  names_ = read_names_;
  records_ = read_records_;
}

void FolderEntries::reserve(std::size_t names_size, std::size_t records) {
  read_names_.reserve(names_size);
  read_records_.reserve(records);
}

void FolderEntries::adopt(void* mapping, std::size_t mapping_size, std::span<const Record> records,
                          std::string_view names, std::span<FixedName> dos_names) {
  mapping_ = mapping;
  mapping_size_ = mapping_size;
  records_ = records;
  names_ = names;
  dos_names_ = dos_names;
}

void FolderEntries::know(std::size_t index, const FixedName& name) const {
  if (dos_names_.empty()) {
    found_names_.resize(records_.size());
    dos_names_ = found_names_;
  }
  dos_names_[index] = name;
}

std::shared_ptr<const FolderEntries> folder_entries(const std::filesystem::path& folder) {
  static Watches watches;
  return watches.entries(folder);
}

}  // namespace dos
