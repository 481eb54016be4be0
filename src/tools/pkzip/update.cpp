/*
 * Brings a ZIP archive up to date with a list of DOS-named input files, in place when it can and
 * otherwise by a rewrite through libzip. The inputs are opened first; then the archive is locked,
 * recovered from an interrupted update and checked for its layout. Each input is next turned into
 * a decision (skip, keep, add or replace) from the central directory, or through libzip when that
 * does not suffice. A single change to a plain archive is tried in place; other changes are queued
 * in libzip and written when it closes. Decisions and changes point into the list of inputs, which
 * must outlive them unchanged.
 */
#include "tools/pkzip/update.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "dos/error.h"
#include "dos/names.h"
#include "dos/path.h"
#include "tools/pkzip/archive_file.h"
#include "tools/pkzip/archive_layout.h"
#include "tools/pkzip/archive_lock.h"
#include "tools/pkzip/archive_target.h"
#include "tools/pkzip/freshness.h"
#include "tools/pkzip/hand_over.h"
#include "tools/pkzip/held_entries.h"
#include "tools/pkzip/in_place_update.h"
#include "tools/pkzip/input_file.h"
#include "tools/pkzip/undo_record.h"
#include "tools/pkzip/undo_recovery.h"

namespace pkzip {

namespace {

// Id of the extra field that apply deletes from the local and the central header of an entry it
// has added or replaced.
constexpr zip_uint16_t kExtendedTimestampField = 0x5455;

// The reason is a clause: run_update puts it between "Refusing <archive>: " and "; left
// unchanged", so it has no capital and no full stop.
struct LayoutRefusal {
  Layout layout;
  const char* reason;
};

// A layout that is not listed here passes the check in run_update. Of those, kArchive alone allows
// the decisions without libzip and the in-place update.
constexpr std::array<LayoutRefusal, 4> kLayoutRefusals{{
    {Layout::kLeadingData, "it has data in front of its first entry (a self-extracting stub?)"},
    {Layout::kTrailingData, "it has data after its end record"},
    {Layout::kNoEndRecord, "it is not a ZIP archive"},
    {Layout::kUnreadable, "it cannot be read"},
}};

// A host path as one word of a shell command line.
std::string shell_word(const std::string& path) {
  std::string word = "'";
  // Nothing can be escaped inside single quotes, so a quote in the path closes the word, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Gives the entry's index, or a negative number when the name is missing. The exact spelling goes
// first, so with both readme.txt and README.TXT in the archive, README.TXT finds its own entry and
// not whichever matches first without regard to case.
zip_int64_t locate(zip_t* archive, const std::string& name) {
  const zip_int64_t exact = zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_RAW);
  if (exact >= 0) return exact;
  return zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_RAW | ZIP_FL_NOCASE);
}

// What the decision needs of a held copy; without figures the copy is always replaced.
struct HeldCopy {
  zip_int64_t index = -1;
  std::string name;  // as stored
  // Empty when the entry's figures could not be had; size and crc then mean nothing, and
  // should_replace doesn't look at them.
  std::optional<std::time_t> mtime;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// In add mode the held copy is replaced without a comparison. In the other modes a newer input
// replaces it and an older one doesn't; when the times cannot tell them apart, the contents
// decide.
bool should_replace(const HeldCopy& held, const InputFile& input, Mode mode) {
  if (mode == Mode::kAdd || !held.mtime) return true;
  switch (compare_times(input.status().st_mtime, *held.mtime)) {
    case Freshness::kNewer:
      return true;
    case Freshness::kOlder:
      return false;
    case Freshness::kSameGrain:
      break;
  }
  // The size is compared before the CRC is asked for: 100 bytes against a held 120 settles it.
  // With equal sizes the CRC decides, and an input whose CRC cannot be had counts as changed, so
  // that a doubt leads to a replacement and not to a stale copy.
  if (held.size != static_cast<std::uint64_t>(input.status().st_size)) return true;
  const std::optional<std::uint32_t> crc = input.crc();
  return !crc || *crc != held.crc;
}

// Returns a copy, because libzip's text belongs to the archive's error state and does not outlast
// it.
std::string libzip_message(zip_t* archive) {
  return zip_error_strerror(zip_get_error(archive));
}

// Drops the archive without writing it. Every early return while a handle is held therefore
// abandons the changes queued so far; only an explicit zip_close writes them.
struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

// A file that goes into the archive: held is the index of the copy it replaces, or -1.
struct Change {
  // Not owned: it points into the vector of inputs in run_update.
  const InputFile* input = nullptr;
  zip_int64_t held = -1;
  std::string held_name;  // as stored
};

// The held copy of a name as libzip reads it; nothing when the archive lacks the name.
std::optional<HeldCopy> held_by_libzip(zip_t* archive, const std::string& name) {
  const zip_int64_t index = locate(archive, name);
  if (index < 0) return std::nullopt;
  HeldCopy held{.index = index, .name = {}, .mtime = std::nullopt, .size = 0, .crc = 0};
  const auto entry = static_cast<zip_uint64_t>(index);
  if (const char* stored = zip_get_name(archive, entry, ZIP_FL_ENC_RAW)) held.name = stored;
  zip_stat_t status{};
  zip_stat_init(&status);
  // If this fails, mtime stays empty and the copy is replaced whatever the mode.
  if (zip_stat_index(archive, entry, 0, &status) == 0) {
    held.mtime = status.mtime;
    held.size = status.size;
    held.crc = status.crc;
  }
  return held;
}

// What the run does with each input, in order.
struct Decision {
  // One of three results: is_archive set, a change to make, or neither, which means that the held
  // copy is current.
  const InputFile* input = nullptr;
  bool is_archive = false;  // the archive itself, skipped
  std::optional<Change> change;
};

// The rules for deciding, shared by both ways of reading the archive. held_copy takes a stored
// name and returns an optional HeldCopy. It isn't called for an input that is the archive itself.
template <typename Lookup>
std::vector<Decision> decide_all(const std::vector<InputFile>& inputs, const ArchiveFile& file,
                                 Mode mode, Lookup&& held_copy) {
  std::vector<Decision> decisions;
  for (const InputFile& input : inputs) {
    Decision decision{.input = &input, .is_archive = false, .change = std::nullopt};
    // Compares device and inode, not names, so the archive is recognised under another path or
    // through a hard link too. A new archive has no status to compare with, hence the test of
    // exists first.
    if (file.exists() && input.status().st_dev == file.status().st_dev &&
        input.status().st_ino == file.status().st_ino) {
      decision.is_archive = true;
    } else {
      const std::optional<HeldCopy> held = held_copy(input.stored_name());
      if (!held || should_replace(*held, input, mode)) {
        decision.change = Change{.input = &input,
                                 .held = held ? held->index : -1,
                                 .held_name = held ? held->name : std::string()};
      }
    }
    decisions.push_back(std::move(decision));
  }
  return decisions;
}

// The decisions taken from the archive's own central directory, without libzip; nothing
// when that cannot tell them as libzip would.
std::optional<std::vector<Decision>> decide_without_libzip(const std::vector<InputFile>& inputs,
                                                           const ArchiveFile& file, Mode mode,
                                                           const ArchiveEnd& end) {
  const std::optional<HeldEntries> entries = HeldEntries::read(file.read_fd(), end);
  if (!entries) return std::nullopt;
  // One held entry without a size sends the whole run to libzip, so that all decisions come from a
  // single source. This pass also has to come before decide_all, whose lookup dereferences the
  // size without a test.
  for (const InputFile& input : inputs) {
    const std::optional<HeldEntry> held = entries->find(input.stored_name());
    if (held && !held->size) return std::nullopt;
  }
  return decide_all(inputs, file, mode, [&](const std::string& name) -> std::optional<HeldCopy> {
    const std::optional<HeldEntry> held = entries->find(name);
    if (!held) return std::nullopt;
    return HeldCopy{.index = static_cast<zip_int64_t>(held->index),
                    .name = held->name,
                    .mtime = held->mtime,
                    .size = *held->size,
                    .crc = held->crc};
  });
}

std::string change_line(const Change& change) {
  return std::string(change.held >= 0 ? "  Updating: " : "  Adding: ") +
         change.input->stored_name();
}

// Puts one file into the open archive.
std::optional<Failure> apply(zip_t* archive, const Change& change) {
  const InputFile& input = *change.input;
  // libzip reads the file through a stream of its own on the opened file, and closes it.
  const int fd = fcntl(input.fd(), F_DUPFD_CLOEXEC, 0);
  // The stream takes over the duplicate, so closing it leaves the input's own descriptor open.
  std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "rb");
  if (stream == nullptr) {
    if (fd >= 0) close(fd);
    return Failure{FailureKind::kFileMissing, input.dos_path() + ": " + std::strerror(errno)};
  }
  // Start 0 and length -1 take the file from its beginning to its end. Once the source exists it
  // owns the stream; before that, the stream has to be closed here.
  zip_source_t* source = zip_source_filep(archive, stream, 0, -1);
  if (source == nullptr) {
    std::fclose(stream);
    return Failure{FailureKind::kFileMissing, input.dos_path() + ": " + libzip_message(archive)};
  }
  // A negative index marks failure for both calls below: zip_file_add returns one itself, and a
  // failed replacement sets it.
  zip_int64_t index = change.held;
  if (change.held >= 0) {
    if (zip_file_replace(archive, static_cast<zip_uint64_t>(change.held), source, 0) != 0) {
      index = -1;
    }
  } else {
    // The name is handed over as code page 437 bytes, so libzip does not have to guess its
    // encoding.
    index = zip_file_add(archive, input.stored_name().c_str(), source, ZIP_FL_ENC_CP437);
  }
  if (index < 0) {
    // libzip takes ownership of the source only when the add or replace succeeds; after a failure
    // it must be freed here, and freeing it after a success would be a double free.
    zip_source_free(source);
    return Failure{FailureKind::kWriteFailed, input.dos_path() + ": " + libzip_message(archive)};
  }
  const auto entry = static_cast<zip_uint64_t>(index);
  // A replaced entry keeps its extra fields; an old extended timestamp would contradict the
  // new DOS time.
  zip_file_extra_field_delete_by_id(archive, entry, kExtendedTimestampField, ZIP_EXTRA_FIELD_ALL,
                                    ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
  // Stores the same modification time that should_replace compares, so a later run can match the
  // entry with an unchanged file.
  zip_file_set_mtime(archive, entry, input.status().st_mtime, 0);
  return std::nullopt;
}

// The in-place update of a single change, when the archive allows it.
InPlaceResult try_in_place(const Change& change, const ArchiveLock& lock,
                           const std::filesystem::path& target, const std::string& archive_dos,
                           const ArchiveEnd& end) {
  // Without a writable descriptor, or without the stored name of the entry to replace, nothing is
  // attempted. A replacement passes the held spelling: if the archive holds readme.txt and the
  // input is README.TXT, the entry to look for is readme.txt.
  if (!lock.writable() || (change.held >= 0 && change.held_name.empty())) return {};
  return update_in_place(InPlaceRequest{
      .fd = lock.fd(),
      .target = target,
      .archive_dos = archive_dos,
      .end = &end,
      .name = change.held >= 0 ? change.held_name : change.input->stored_name(),
      .replaces = change.held >= 0,
      .file_fd = change.input->fd(),
      .file_status = change.input->status(),
  });
}

// The archive opened by libzip (PKZIP.EXE hands the run over instead).
std::variant<ZipHandle, Failure> open_with_libzip(ArchiveFile& file,
                                                  const std::string& archive_dos) {
  std::string reason;
  if (!libzip_ready(reason)) {
    return Failure{FailureKind::kWriteFailed, "Cannot rewrite the archive: " + reason};
  }
  zip_error_t open_error{};
  zip_error_init(&open_error);
  // The source stays with this function until zip_open_from_source succeeds, after which the
  // archive owns it; hence the free in the failure branch only. ZIP_CREATE lets a missing archive
  // start out empty.
  zip_source_t* source = file.make_source(&open_error);
  ZipHandle archive(source == nullptr ? nullptr
                                      : zip_open_from_source(source, ZIP_CREATE, &open_error));
  if (!archive) {
    // The text is copied before zip_error_fini, which may free it.
    reason = zip_error_strerror(&open_error);
    zip_error_fini(&open_error);
    if (source != nullptr) zip_source_free(source);
    return Failure{FailureKind::kArchiveRefused, "Cannot read " + archive_dos + ": " + reason};
  }
  zip_error_fini(&open_error);
  return archive;
}

}  // namespace

// Returns nothing on success, which includes a run with nothing to change, and a Failure
// otherwise. Progress goes to report line by line, so some lines may already be out when a failure
// is returned.
std::optional<Failure> run_update(const Request& request,
                                  const std::function<void(std::string_view)>& report) {
  std::string archive_dos;
  std::filesystem::path archive_host;
  try {
    const dos::Text full = dos::canonicalize(request.archive);
    archive_dos = full.bytes();
    archive_host = dos::host_path_of_full(full);
  } catch (const dos::RuntimeError& error) {
    return Failure{FailureKind::kArchiveRefused, request.archive.bytes() + ": " + error.what()};
  }
  // All inputs are opened before the archive is looked for or locked, so one that cannot be opened
  // ends the run with the archive untouched. The vector must not grow after this loop, since
  // decisions keep pointers to its elements.
  std::vector<InputFile> inputs;
  for (const dos::Text& name : request.files) {
    auto resolved = InputFile::open(name);
    if (auto* failure = std::get_if<Failure>(&resolved)) return *failure;
    inputs.push_back(std::get<InputFile>(std::move(resolved)));
  }

  // Through a symbolic link the file it leads to is updated, and written beside.
  const auto found = archive_target(archive_host);
  if (const auto* refusal = std::get_if<TargetRefusal>(&found)) {
    return Failure{FailureKind::kArchiveRefused, archive_dos + " " + refusal_text(*refusal)};
  }
  const std::filesystem::path& target = std::get<std::filesystem::path>(found);
  remove_stale_temps(target);
  // Held until the function returns, so recovery, decisions and writing all happen under one lock.
  ArchiveLock lock;
  if (!lock.acquire(target)) {
    return Failure{FailureKind::kArchiveRefused,
                   "Cannot open " + archive_dos + ": " + std::strerror(errno)};
  }
  // What DOS shows as read-only is not changed, on either path.
  if (lock.fd() >= 0 && !dos::user_may_write(target)) {
    return Failure{FailureKind::kArchiveRefused, archive_dos + " is read-only; left unchanged"};
  }
  const RecoveryResult recovery = recover(target, lock.fd());
  switch (recovery.outcome) {
    case Recovery::kNone:
      break;
    case Recovery::kRestored:
      report("Restored " + archive_dos + " as it was before an interrupted update");
      break;
    case Recovery::kFinished:
      report("Removed the undo record of a finished update of " + archive_dos);
      break;
    case Recovery::kDiscarded:
      report("Removed an unfinished undo record of " + archive_dos);
      break;
    case Recovery::kStray:
      report("Removed an undo record beside " + archive_dos + " that " + recovery.reason);
      break;
    case Recovery::kDistrusted: {
      const std::string record = undo_path(target).string();
      return Failure{FailureKind::kArchiveRefused,
                     "Refusing " + archive_dos + ": its undo record " + record + " " +
                         recovery.reason + ". If no update of it was interrupted, remove " +
                         "the record (rm " + shell_word(record) +
                         ") and run PKZIP again; left unchanged"};
    }
    case Recovery::kFailed:
      return Failure{
          FailureKind::kWriteFailed,
          "Cannot restore " + archive_dos + " from its undo record: " + std::strerror(errno)};
  }
  keep_printed_lines();  // what was done so far is reported even if the run is handed over
  // Opened after recovery, which may have cut the archive or put back its old tail: the size and
  // layout read from here on must be those of the result.
  ArchiveFile file(target);
  if (!file.open(lock.fd())) {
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

  // Declared after file, so it is destroyed first, while the file that made its source still
  // exists. It stays empty as long as the central directory alone is enough.
  ZipHandle archive;
  std::optional<std::vector<Decision>> decisions;
  if (layout.layout == Layout::kArchive) {
    decisions = decide_without_libzip(inputs, file, request.mode, layout.end);
  }
  if (!decisions) {
    auto opened = open_with_libzip(file, archive_dos);
    if (auto* failure = std::get_if<Failure>(&opened)) return *failure;
    archive = std::get<ZipHandle>(std::move(opened));
    decisions = decide_all(inputs, file, request.mode, [&](const std::string& name) {
      return held_by_libzip(archive.get(), name);
    });
  }

  // Comes after the archive was read and the decisions taken, so a refusal up to here is not
  // preceded by this heading.
  report(std::string(file.exists() ? "Updating ZIP: " : "Creating ZIP: ") + archive_dos);
  std::vector<Change> changes;
  for (const Decision& decision : *decisions) {
    if (decision.is_archive) {
      report("  Skipping the archive itself: " + decision.input->stored_name());
    } else if (!decision.change) {
      report("  Current: " + decision.input->stored_name());
    } else {
      report(change_line(*decision.change));
      changes.push_back(*decision.change);
    }
  }
  if (changes.empty()) {
    report("Nothing to do: the archive is up to date");
    return std::nullopt;
  }
  // Two or more changes always go to the rewrite. An outcome other than kDone or kFailed falls
  // through to it as well.
  if (changes.size() == 1 && layout.layout == Layout::kArchive) {
    const InPlaceResult in_place =
        try_in_place(changes.front(), lock, target, archive_dos, layout.end);
    if (in_place.outcome == InPlaceOutcome::kDone) return std::nullopt;
    if (in_place.outcome == InPlaceOutcome::kFailed) return in_place.failure;
  }
  // The rewrite replaces the file: a second name of it would keep the old archive.
  if (file.exists() && file.status().st_nlink > 1) {
    return Failure{FailureKind::kArchiveRefused,
                   archive_dos + " has " + std::to_string(file.status().st_nlink) +
                       " links; rewriting it would split them. Left unchanged"};
  }
  if (!archive) {
    auto opened = open_with_libzip(file, archive_dos);
    if (auto* failure = std::get_if<Failure>(&opened)) return *failure;
    archive = std::get<ZipHandle>(std::move(opened));
    // libzip numbers the entries in central directory order, as the decision did; the names
    // are looked up again all the same.
    for (Change& change : changes) {
      // A name that is not found gives a negative index, and apply then adds the file instead of
      // replacing an entry.
      if (change.held >= 0) change.held = locate(archive.get(), change.input->stored_name());
    }
  }
  // This only queues the changes; libzip reads the files and writes the archive in zip_close. If
  // the third of three fails, the handle discards the first two as well.
  for (const Change& change : changes) {
    if (auto failure = apply(archive.get(), change)) return failure;
  }
  if (zip_close(archive.get()) != 0) {
    // The most specific cause wins: a refusal by the archive file, then the errno of a failed
    // write, then libzip's own message. After a failed close the zip_t still exists, so its
    // message can be read, and the handle discards it on return.
    if (!file.refusal().empty()) {
      return Failure{FailureKind::kArchiveRefused, archive_dos + " " + file.refusal()};
    }
    const int error_number = file.write_errno();
    std::string reason = libzip_message(archive.get());
    if (error_number != 0) return write_failure(error_number, archive_dos);
    return Failure{FailureKind::kWriteFailed,
                   "Cannot write " + archive_dos + ": " + reason + "; archive left unchanged"};
  }
  // A successful zip_close has already freed the zip_t, so the handle must let go of it or it
  // would be discarded a second time.
  archive.release();
  return std::nullopt;
}

}  // namespace pkzip
