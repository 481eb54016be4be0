#include "tools/pkzip/update.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include "dos/error.h"
#include "dos/path.h"
#include "tools/pkzip/archive_file.h"
#include "tools/pkzip/archive_layout.h"
#include "tools/pkzip/archive_lock.h"
#include "tools/pkzip/freshness.h"
#include "tools/pkzip/in_place_update.h"
#include "tools/pkzip/undo_record.h"

namespace pkzip {

namespace {

constexpr zip_uint16_t kExtendedTimestampField = 0x5455;
constexpr std::size_t kCrcChunk = 1 << 16;

struct InputFile {
  std::string dos_path;     // full DOS path, for messages
  std::string stored_name;  // the bare DOS name it is stored under
  std::filesystem::path host;
  struct stat status {};
};

struct LayoutRefusal {
  Layout layout;
  const char* reason;
};

constexpr std::array<LayoutRefusal, 4> kLayoutRefusals{{
    {Layout::kLeadingData, "it has data in front of its first entry (a self-extracting stub?)"},
    {Layout::kTrailingData, "it has data after its end record"},
    {Layout::kNoEndRecord, "it is not a ZIP archive"},
    {Layout::kUnreadable, "it cannot be read"},
}};

std::string bare_name(const std::string& dos_path) {
  const std::size_t slash = dos_path.find_last_of('\\');
  return slash == std::string::npos ? dos_path : dos_path.substr(slash + 1);
}

std::optional<std::uint32_t> file_crc(const std::filesystem::path& host) {
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<unsigned char> buffer(kCrcChunk);
  uLong crc = crc32(0L, Z_NULL, 0);
  ssize_t got = 0;
  while ((got = read(fd, buffer.data(), buffer.size())) > 0) {
    crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
  }
  close(fd);
  if (got < 0) return std::nullopt;
  return static_cast<std::uint32_t>(crc);
}

std::variant<InputFile, Failure> resolve_input(const dos::Text& name) {
  InputFile input;
  try {
    input.dos_path = dos::canonicalize(name).bytes();
    input.host = dos::host_path(name);
  } catch (const dos::RuntimeError& error) {
    return Failure{FailureKind::kFileMissing, name.bytes() + ": " + error.what()};
  }
  input.stored_name = bare_name(input.dos_path);
  if (stat(input.host.c_str(), &input.status) != 0 || !S_ISREG(input.status.st_mode)) {
    return Failure{FailureKind::kFileMissing, "File not found: " + input.dos_path};
  }
  return input;
}

zip_int64_t locate(zip_t* archive, const std::string& name) {
  const zip_int64_t exact = zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_RAW);
  if (exact >= 0) return exact;
  return zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_RAW | ZIP_FL_NOCASE);
}

bool should_replace(zip_t* archive, zip_uint64_t index, const InputFile& input, Mode mode) {
  if (mode == Mode::kAdd) return true;
  zip_stat_t held{};
  zip_stat_init(&held);
  if (zip_stat_index(archive, index, 0, &held) != 0) return true;
  switch (compare_times(input.status.st_mtime, held.mtime)) {
    case Freshness::kNewer:
      return true;
    case Freshness::kOlder:
      return false;
    case Freshness::kSameGrain:
      break;
  }
  if (held.size != static_cast<zip_uint64_t>(input.status.st_size)) return true;
  const std::optional<std::uint32_t> crc = file_crc(input.host);
  return !crc || *crc != held.crc;
}

std::string libzip_message(zip_t* archive) {
  return zip_error_strerror(zip_get_error(archive));
}

struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

// A file that goes into the archive: held is the index of the copy it replaces, or -1.
struct Change {
  const InputFile* input = nullptr;
  zip_int64_t held = -1;
};

// The change a file makes, or nothing when the held copy is current.
std::optional<Change> decide(zip_t* archive, const InputFile& input, Mode mode) {
  const zip_int64_t held = locate(archive, input.stored_name);
  if (held >= 0 && !should_replace(archive, static_cast<zip_uint64_t>(held), input, mode)) {
    return std::nullopt;
  }
  return Change{.input = &input, .held = held};
}

std::string change_line(const Change& change) {
  return std::string(change.held >= 0 ? "  Updating: " : "  Adding: ") + change.input->stored_name;
}

// Puts one file into the open archive.
std::optional<Failure> apply(zip_t* archive, const Change& change) {
  const InputFile& input = *change.input;
  zip_source_t* source = zip_source_file(archive, input.host.c_str(), 0, -1);
  if (source == nullptr) {
    return Failure{FailureKind::kFileMissing, input.dos_path + ": " + libzip_message(archive)};
  }
  zip_int64_t index = change.held;
  if (change.held >= 0) {
    if (zip_file_replace(archive, static_cast<zip_uint64_t>(change.held), source, 0) != 0) {
      index = -1;
    }
  } else {
    index = zip_file_add(archive, input.stored_name.c_str(), source, ZIP_FL_ENC_CP437);
  }
  if (index < 0) {
    zip_source_free(source);
    return Failure{FailureKind::kWriteFailed, input.dos_path + ": " + libzip_message(archive)};
  }
  const auto entry = static_cast<zip_uint64_t>(index);
  // A replaced entry keeps its extra fields; an old extended timestamp would contradict the
  // new DOS time.
  zip_file_extra_field_delete_by_id(archive, entry, kExtendedTimestampField, ZIP_EXTRA_FIELD_ALL,
                                    ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
  zip_file_set_mtime(archive, entry, input.status.st_mtime, 0);
  return std::nullopt;
}

// The in-place update of a single change, when the archive allows it.
InPlaceResult try_in_place(zip_t* archive, const Change& change, const ArchiveLock& lock,
                           const std::filesystem::path& target, const std::string& archive_dos,
                           const ArchiveEnd& end) {
  if (!lock.writable()) return {};
  const char* held_name =
      change.held >= 0
          ? zip_get_name(archive, static_cast<zip_uint64_t>(change.held), ZIP_FL_ENC_RAW)
          : nullptr;
  if (change.held >= 0 && held_name == nullptr) return {};
  return update_in_place(InPlaceRequest{
      .fd = lock.fd(),
      .target = target,
      .archive_dos = archive_dos,
      .end = &end,
      .name = held_name != nullptr ? std::string(held_name) : change.input->stored_name,
      .replaces = change.held >= 0,
      .file = change.input->host,
      .file_status = change.input->status,
  });
}

}  // namespace

std::optional<Failure> run_update(const Request& request,
                                  const std::function<void(std::string_view)>& report) {
  std::string archive_dos;
  std::filesystem::path archive_host;
  try {
    archive_dos = dos::canonicalize(request.archive).bytes();
    archive_host = dos::host_path(request.archive);
  } catch (const dos::RuntimeError& error) {
    return Failure{FailureKind::kArchiveRefused, request.archive.bytes() + ": " + error.what()};
  }
  std::vector<InputFile> inputs;
  for (const dos::Text& name : request.files) {
    auto resolved = resolve_input(name);
    if (auto* failure = std::get_if<Failure>(&resolved)) return *failure;
    inputs.push_back(std::get<InputFile>(std::move(resolved)));
  }

  // Through a symbolic link the file it leads to is updated, and written beside.
  std::error_code link_error;
  const std::filesystem::path target =
      std::filesystem::is_symlink(archive_host, link_error)
          ? std::filesystem::weakly_canonical(archive_host, link_error)
          : archive_host;
  remove_stale_temps(target);
  ArchiveLock lock;
  if (!lock.acquire(target)) {
    return Failure{FailureKind::kArchiveRefused,
                   "Cannot open " + archive_dos + ": " + std::strerror(errno)};
  }
  switch (recover(target, lock.fd())) {
    case Recovery::kNone:
      break;
    case Recovery::kRestored:
      report("Restored " + archive_dos + " as it was before an interrupted update");
      break;
    case Recovery::kDiscarded:
      report("Removed an unfinished undo record of " + archive_dos);
      break;
    case Recovery::kFailed:
      return Failure{
          FailureKind::kWriteFailed,
          "Cannot restore " + archive_dos + " from its undo record: " + std::strerror(errno)};
  }
  ArchiveFile file(target);
  if (!file.open()) {
    return Failure{FailureKind::kArchiveRefused,
                   "Cannot open " + archive_dos + ": " + std::strerror(errno)};
  }
  LayoutFound layout;
  if (file.exists()) {
    layout = find_layout(file.read_fd(), static_cast<std::uint64_t>(file.status().st_size));
    for (const LayoutRefusal& refusal : kLayoutRefusals) {
      if (refusal.layout == layout.layout) {
        return Failure{FailureKind::kArchiveRefused,
                       "Refusing " + archive_dos + ": " + refusal.reason + "; left unchanged"};
      }
    }
  }

  zip_error_t open_error{};
  zip_error_init(&open_error);
  zip_source_t* source = file.make_source(&open_error);
  ZipHandle archive(source == nullptr ? nullptr
                                      : zip_open_from_source(source, ZIP_CREATE, &open_error));
  if (!archive) {
    std::string reason = zip_error_strerror(&open_error);
    zip_error_fini(&open_error);
    if (source != nullptr) zip_source_free(source);
    return Failure{FailureKind::kArchiveRefused, "Cannot read " + archive_dos + ": " + reason};
  }
  zip_error_fini(&open_error);

  report(std::string(file.exists() ? "Updating ZIP: " : "Creating ZIP: ") + archive_dos);
  std::vector<Change> changes;
  for (const InputFile& input : inputs) {
    if (file.exists() && input.status.st_dev == file.status().st_dev &&
        input.status.st_ino == file.status().st_ino) {
      report("  Skipping the archive itself: " + input.stored_name);
      continue;
    }
    const std::optional<Change> change = decide(archive.get(), input, request.mode);
    if (!change) {
      report("  Current: " + input.stored_name);
      continue;
    }
    report(change_line(*change));
    changes.push_back(*change);
  }
  if (changes.empty()) {
    report("Nothing to do: the archive is up to date");
    return std::nullopt;
  }
  if (changes.size() == 1 && layout.layout == Layout::kArchive) {
    const InPlaceResult in_place =
        try_in_place(archive.get(), changes.front(), lock, target, archive_dos, layout.end);
    if (in_place.outcome == InPlaceOutcome::kDone) return std::nullopt;
    if (in_place.outcome == InPlaceOutcome::kFailed) return in_place.failure;
  }
  for (const Change& change : changes) {
    if (auto failure = apply(archive.get(), change)) return failure;
  }
  if (zip_close(archive.get()) != 0) {
    const int error_number = file.write_errno();
    std::string reason = libzip_message(archive.get());
    if (error_number != 0) return write_failure(error_number, archive_dos);
    return Failure{FailureKind::kWriteFailed,
                   "Cannot write " + archive_dos + ": " + reason + "; archive left unchanged"};
  }
  archive.release();
  return std::nullopt;
}

}  // namespace pkzip
