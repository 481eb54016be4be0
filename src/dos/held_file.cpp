#include "dos/held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "dos/codepage.h"
#include "dos/fatal.h"
#include "dos/host_errors.h"
#include "dos/names.h"

namespace dos {

namespace {

namespace fs = std::filesystem;

// The hidden name the user's file waits under, in its own folder, followed by its host name.
constexpr std::string_view kKeptPrefix = ".quillet-kept-";
constexpr char kSeparator = '\0';
constexpr std::string_view kRecordVersion = "1";
constexpr std::string_view kNewRecord = ".new";

// What a record says: the folder, the file's DOS name, its host name and the working file.
struct Record {
  std::string folder_path;
  dev_t device = 0;
  ino_t inode = 0;
  std::string full_directory;  // DOS path, for the message
  std::string dos_name;
  std::string user_name;  // empty when there was none
  ino_t working_inode = 0;
};

std::optional<fs::path> state_folder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return fs::path(state) / "quillet" / "kept";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return fs::path(home) / ".local" / "state" / "quillet" / "kept";
  }
  return std::nullopt;
}

// The state folder, made when missing (for the user alone); nothing when it cannot be.
std::optional<fs::path> made_state_folder() {
  const std::optional<fs::path> folder = state_folder();
  if (!folder) return std::nullopt;
  fs::path path;
  for (const fs::path& part : *folder) {
    path /= part;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  }
  struct stat status {};
  if (::lstat(folder->c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return std::nullopt;
  }
  return folder;
}

struct stat status_of(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) raise_host_error(errno);
  return status;
}

// A plain file of the user's own, of one link, named name in the folder (never a link).
std::optional<struct stat> own_file(int folder, const std::string& name) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_uid != ::geteuid()) {
    return std::nullopt;
  }
  return status;
}

std::string record_name(dev_t device, ino_t inode) {
  return std::to_string(device) + "-" + std::to_string(inode);
}

std::string encoded(const Record& record) {
  std::string text;
  for (const std::string& field :
       {std::string(kRecordVersion), record.folder_path, std::to_string(record.device),
        std::to_string(record.inode), record.full_directory, record.dos_name, record.user_name,
        std::to_string(record.working_inode)}) {
    text += field;
    text += kSeparator;
  }
  return text;
}

std::optional<Record> decoded(std::string_view text) {
  std::vector<std::string> fields;
  while (!text.empty()) {
    const std::size_t end = text.find(kSeparator);
    if (end == std::string_view::npos) return std::nullopt;
    fields.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (fields.size() != 8 || fields[0] != kRecordVersion) return std::nullopt;
  try {
    return Record{fields[1],
                  static_cast<dev_t>(std::stoull(fields[2])),
                  static_cast<ino_t>(std::stoull(fields[3])),
                  fields[4],
                  fields[5],
                  fields[6],
                  static_cast<ino_t>(std::stoull(fields[7]))};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes the record durably under path (a new one first, renamed over); false when it cannot.
bool write_record(const fs::path& path, const Record& record) {
  const fs::path fresh = path.string() + std::string(kNewRecord);
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = write_all(fd, encoded(record)) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(fresh.c_str(), path.c_str()) != 0) {
    ::unlink(fresh.c_str());
    return false;
  }
  sync_folder(path.parent_path());
  return true;
}

void remove_record(const fs::path& path) {
  if (::unlink(path.c_str()) == 0) sync_folder(path.parent_path());
}

std::optional<Record> read_record(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return decoded(text);
}

// What putting a folder back did.
struct PutBack {
  bool gave_back = false;  // the user's file is back under its name
  bool removed = false;    // the working file is gone
};

// Moves the user's file back from its hidden name and removes the working file, in the
// folder open at folder. Files of others and links are never touched.
PutBack put_back(int folder, const std::string& dos_name, const std::string& user_name,
                 ino_t working_inode) {
  PutBack done;
  if (!user_name.empty()) {
    const std::string kept = std::string(kKeptPrefix) + user_name;
    done.gave_back =
        own_file(folder, kept) && ::renameat(folder, kept.c_str(), folder, user_name.c_str()) == 0;
  }
  const std::optional<struct stat> working = own_file(folder, dos_name);
  if (working_inode != 0 && working && working->st_ino == working_inode) {
    done.removed = ::unlinkat(folder, dos_name.c_str(), 0) == 0;
  }
  ::fsync(folder);
  return done;
}

// A hidden name left by a batch that kept no record (the state folder could not be
// written): the user's file of the DOS name goes back under its name before a batch starts
// there.
void put_back_left_files(int folder, std::string_view dos_name) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(descriptor_path(folder), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kKeptPrefix)) continue;
    const std::string user_name = name.substr(kKeptPrefix.size());
    if (same_letters(user_name, dos_name) && own_file(folder, name)) {
      ::renameat(folder, name.c_str(), folder, user_name.c_str());
    }
  }
}

int own_open(const HostFd& folder) {
  const int fd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raise_host_error(errno);
  return fd;
}

// flock of the folder: false when another program holds it. A file system without locks
// lets the batch run as before.
bool lock(int folder) {
  while (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  return true;
}

std::string shown_line(const Record& record, const PutBack& done) {
  if (done.gave_back) {
    return "Your " + record.dos_name + " in " + record.full_directory +
           " is back from a batch that was stopped.";
  }
  return "The " + record.dos_name + " that a stopped batch left in " + record.full_directory +
         " is removed.";
}

// The hidden name the user's file is kept under is taken by another's file (one of the
// user's own went back before): the batch cannot start, and the refusal names it.
TrustRefusal name_taken(int folder, const std::string& kept) {
  struct stat status {};
  const bool known = ::fstatat(folder, kept.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  const std::string owner = known ? owner_name(status.st_uid) : std::string("another user");
  return TrustRefusal("The name " + kept + ", under which your file is kept during the batch, is " +
                      "taken by a file of " + owner + ". Ask its owner to remove it.");
}

}  // namespace

HeldFile::HeldFile(const HostFd& folder, const Text& full_directory, const Text& dos_name)
    : folder_(own_open(folder)), dos_name_(dos_name.bytes()) {
  const int fd = folder_.get();
  if (!lock(fd)) {
    busy_ = true;
    folder_ = HostFd();
    return;
  }
  const struct stat status = status_of(fd);
  Record record{std::string(),  // the folder's host path, taken below
                status.st_dev,    status.st_ino, full_directory.bytes(),
                dos_name.bytes(), std::string(), 0};
  std::optional<fs::path> record_path;
  if (const std::optional<fs::path> state = made_state_folder()) {
    record_path = *state / record_name(status.st_dev, status.st_ino);
    // What an earlier batch here that was stopped had kept goes back first.
    if (const std::optional<Record> earlier = read_record(*record_path)) {
      put_back(fd, earlier->dos_name, earlier->user_name, earlier->working_inode);
    }
  }
  put_back_left_files(fd, dos_name_);
  // The folder's path as the host names it, for a run after a crash.
  std::error_code error;
  const fs::path host_path = fs::read_symlink(descriptor_path(fd), error);
  record.folder_path = error ? std::string() : host_path.string();

  const std::optional<Entry> entry = find_dos_name_at(fd, dos_name.view());
  if (entry && own_file(fd, entry->host_name)) record.user_name = entry->host_name;
  if (record_path && !record.folder_path.empty() && write_record(*record_path, record)) {
    record_ = record_path->string();
  }
  user_name_ = record.user_name;
  held_ = true;
  set_give_back_hook([this] { give_back(); });
  if (!user_name_.empty()) {
    const std::string kept = std::string(kKeptPrefix) + user_name_;
    if (::renameat2(fd, user_name_.c_str(), fd, kept.c_str(), RENAME_NOREPLACE) != 0) {
      const int failure = errno;
      const std::optional<TrustRefusal> taken =
          failure == EEXIST ? std::optional<TrustRefusal>(name_taken(fd, kept)) : std::nullopt;
      user_name_.clear();
      give_back();
      if (taken) throw *taken;
      raise_host_error(failure);
    }
  }
  // The working file is made now, so that only this one is ever removed.
  const int working = ::openat(fd, dos_name.bytes().c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (working < 0) {
    const int failure = errno;
    give_back();
    raise_host_error(failure);
  }
  working_inode_ = status_of(working).st_ino;
  ::close(working);
  ::fsync(fd);
  record.working_inode = working_inode_;
  if (!record_.empty()) write_record(record_, record);
}

HeldFile::~HeldFile() {
  give_back();
}

void HeldFile::give_back() {
  if (!held_) return;
  held_ = false;
  set_give_back_hook(nullptr);
  put_back(folder_.get(), dos_name_, user_name_, working_inode_);
  if (!record_.empty()) remove_record(record_);
  folder_ = HostFd();  // the lock goes with the open
}

std::vector<std::string> give_back_after_crash() {
  std::vector<std::string> lines;
  const std::optional<fs::path> state = state_folder();
  if (!state) return lines;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(*state, error)) {
    const fs::path path = entry.path();
    if (path.string().ends_with(kNewRecord)) continue;
    const std::optional<Record> record = read_record(path);
    if (!record) continue;
    try {
      const HostFd folder = open_host_folder(record->folder_path);
      const struct stat status = status_of(folder.get());
      if (status.st_dev != record->device || status.st_ino != record->inode) {
        remove_record(path);  // another folder now; a batch in the old one finds what it left
        continue;
      }
      const HostFd own(own_open(folder));
      if (!lock(own.get())) continue;  // a batch is stamping there now
      const PutBack done =
          put_back(own.get(), record->dos_name, record->user_name, record->working_inode);
      remove_record(path);
      if (done.gave_back || done.removed) lines.push_back(shown_line(*record, done));
    } catch (const std::exception&) {
      remove_record(path);  // the folder is gone or cannot be reached
    }
  }
  return lines;
}

}  // namespace dos
