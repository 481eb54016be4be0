/*
 * Does the end of a prepared run with libzip. When the plan is still undecided, the archive is
 * opened first, and what libzip reads from it yields the decisions and the route. Refusals and
 * damage end the run before any decision is printed, and a route other than the rewrite leaves
 * libzip's handle unused. For the rewrite, the same handle, or one opened then, collects
 * replacements, additions and deletions in memory, and only zip_close writes them out through the
 * ArchiveFile, which must outlive the handle.
 */
#include "tools/pkzip/rewrite/rewrite.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

#include "tools/pkzip/output.h"
#include "tools/pkzip/rewrite/archive_file.h"

namespace pkzip {

namespace {

constexpr zip_uint16_t kExtendedTimestampField = 0x5455;

// Frees an archive and forgets its pending changes, so that an early return on a failure writes
// nothing.
struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

// Copies the text, since libzip's pointer belongs to the archive and dies with it.
std::string libzip_message(zip_t* archive) {
  return zip_error_strerror(zip_get_error(archive));
}

// An exact match wins over one that differs in case: with "a.txt" at 0 and "A.TXT" at 1, "A.TXT"
// gives 1, and "A.txt" falls through to the second search. Names are compared as stored bytes,
// without conversion to UTF-8. Negative when neither search finds one.
zip_int64_t locate(zip_t* archive, const std::string& name) {
  const zip_int64_t exact = zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_RAW);
  if (exact >= 0) return exact;
  return zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_RAW | ZIP_FL_NOCASE);
}

// The held copy of a name as libzip reads it; nothing when the archive lacks the name.
std::optional<HeldCopy> held_by_libzip(zip_t* archive, const std::string& name) {
  const zip_int64_t index = locate(archive, name);
  if (index < 0) return std::nullopt;
  HeldCopy held{.index = static_cast<std::size_t>(index),
                .name = {},
                .mtime = std::nullopt,
                .size = 0,
                .crc = 0,
                .copies = 0,
                .encrypted = false};
  const auto entry = static_cast<zip_uint64_t>(index);
  // The entry found counts too: for "A.TXT", an archive of "A.TXT", "a.txt" and "B.TXT" gives 2
  // copies.
  for (zip_int64_t other = 0; other < zip_get_num_entries(archive, 0); ++other) {
    const char* stored = zip_get_name(archive, static_cast<zip_uint64_t>(other), ZIP_FL_ENC_RAW);
    if (stored != nullptr && same_name_but_case(stored, name)) ++held.copies;
  }
  if (const char* stored = zip_get_name(archive, entry, ZIP_FL_ENC_RAW)) held.name = stored;
  zip_stat_t status{};
  zip_stat_init(&status);
  // When libzip cannot describe the entry, the time stays unset and size and CRC stay 0.
  if (zip_stat_index(archive, entry, 0, &status) == 0) {
    held.mtime = status.mtime;
    held.size = status.size;
    held.crc = status.crc;
    // The method means something only when libzip marks the field valid.
    held.encrypted =
        (status.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && status.encryption_method != ZIP_EM_NONE;
  }
  return held;
}

// ZIP_CREATE lets an archive that does not exist yet open as an empty one. The handle returned
// reads through file and must be gone before it.
std::variant<ZipHandle, Failure> open_with_libzip(ArchiveFile& file,
                                                  const std::string& archive_dos) {
  zip_error_t open_error{};
  zip_error_init(&open_error);
  zip_source_t* source = file.make_source(&open_error);
  ZipHandle archive(source == nullptr ? nullptr
                                      : zip_open_from_source(source, ZIP_CREATE, &open_error));
  if (!archive) {
    // Copied before zip_error_fini, which may free the text.
    const std::string reason = zip_error_strerror(&open_error);
    zip_error_fini(&open_error);
    // libzip takes over the source only when the open succeeds; after a failure it is still ours
    // to free.
    if (source != nullptr) zip_source_free(source);
    return failure(Message::kCannotReadArchive, {.archive = archive_dos, .reason = reason});
  }
  zip_error_fini(&open_error);
  return archive;
}

// Puts one file into the open archive: held is the entry it replaces, or -1.
std::optional<Failure> apply(zip_t* archive, const InputFile& input, zip_int64_t held) {
  // libzip reads the file through a stream of its own on the opened file, and closes it.
  const int fd = fcntl(input.fd(), F_DUPFD_CLOEXEC, 0);
  std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "rb");
  if (stream == nullptr) {
    if (fd >= 0) close(fd);
    return failure(Message::kCannotReadFile,
                   {.file = input.dos_path(), .reason = std::strerror(errno)});
  }
  // From offset 0 to the end of the file (-1). The data is read only in zip_close, so the stream
  // has to stay open until then.
  zip_source_t* source = zip_source_filep(archive, stream, 0, -1);
  if (source == nullptr) {
    std::fclose(stream);
    const std::string reason = libzip_message(archive);
    return failure(Message::kCannotReadFile, {.file = input.dos_path(), .reason = reason});
  }
  zip_int64_t index = held;
  if (held >= 0) {
    // A replaced entry keeps its index and its stored name, so the spelling in the archive stays
    // even where the file's differs in case.
    if (zip_file_replace(archive, static_cast<zip_uint64_t>(held), source, 0) != 0) index = -1;
  } else {
    index = zip_file_add(archive, input.stored_name().c_str(), source, ZIP_FL_ENC_CP437);
  }
  // As with the open, a source that was not accepted is still owned here.
  if (index < 0) {
    zip_source_free(source);
    const std::string reason = libzip_message(archive);
    return failure(Message::kCannotAddFile, {.file = input.dos_path(), .reason = reason});
  }
  const auto entry = static_cast<zip_uint64_t>(index);
  // A replaced entry keeps its extra fields; an old extended timestamp would contradict the
  // new DOS time.
  zip_file_extra_field_delete_by_id(archive, entry, kExtendedTimestampField, ZIP_EXTRA_FIELD_ALL,
                                    ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
  zip_file_set_mtime(archive, entry, input.status().st_mtime, 0);
  return std::nullopt;
}

// Drops every entry but kept that carries the file's name in some case: the archive holds the
// name once, the new copy.
std::optional<Failure> drop_other_copies(zip_t* archive, const InputFile& input, zip_int64_t kept) {
  // zip_delete only marks an entry: the count and the other indexes do not shift, so kept stays
  // right and no entry is skipped. A deleted entry has no name any more and is passed over.
  for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
    const auto entry = static_cast<zip_uint64_t>(index);
    const char* stored = zip_get_name(archive, entry, ZIP_FL_ENC_RAW);
    if (index == kept || stored == nullptr || !same_name_but_case(stored, input.stored_name())) {
      continue;
    }
    if (zip_delete(archive, entry) != 0) {
      const std::string reason = libzip_message(archive);
      return failure(Message::kCannotAddFile, {.file = input.dos_path(), .reason = reason});
    }
  }
  return std::nullopt;
}

// Goes from the most exact reason to the least: the refusal, then the errno of the archive's own
// writing, then libzip's text, which also covers an input that failed while being read.
std::optional<Failure> close_failure(zip_t* archive, const ArchiveFile& file,
                                     const std::string& archive_dos) {
  if (!file.refusal().empty()) {
    return failure(Message::kRewriteRefused, {.archive = archive_dos, .reason = file.refusal()});
  }
  if (file.write_errno() != 0) return write_failure(file.write_errno(), archive_dos);
  const std::string reason = libzip_message(archive);
  return failure(Message::kCannotWrite, {.archive = archive_dos, .reason = reason});
}

// Takes over the handle, which is empty when the plan was decided without libzip. A replacement
// whose name is not found comes out as -1 and is added instead.
std::optional<Failure> rewrite(PreparedRun& run, ArchiveFile& file, ZipHandle archive) {
  const std::string& archive_dos = run.archive.dos_path;
  if (!archive) {
    auto opened = open_with_libzip(file, archive_dos);
    if (auto* failed = std::get_if<Failure>(&opened)) return std::move(*failed);
    archive = std::get<ZipHandle>(std::move(opened));
  }
  for (const Decision& decision : run.plan.decisions) {
    if (decision.action != Action::kAdd && decision.action != Action::kReplace) continue;
    const InputFile& input = run.inputs[decision.input];
    // libzip numbers the entries in central directory order, as the index does; the names
    // are looked up again all the same.
    const zip_int64_t held =
        decision.action == Action::kReplace ? locate(archive.get(), input.stored_name()) : -1;
    if (auto failed = apply(archive.get(), input, held)) return failed;
    if (held >= 0) {
      if (auto failed = drop_other_copies(archive.get(), input, held)) return failed;
    }
  }
  // The inputs are read and the new copy is written here. After a failure the handle is still
  // valid, so its error can be read before it is discarded.
  if (zip_close(archive.get()) != 0) return close_failure(archive.get(), file, archive_dos);
  // A successful zip_close has freed the archive; without the release it would be freed twice.
  archive.release();
  return std::nullopt;
}

}  // namespace

std::optional<Failure> finish_run(PreparedRun& run) {
  // Declared before the handle, so that it is destroyed after it: libzip's source calls back into
  // this object.
  ArchiveFile file(run.target);
  if (!file.open(run.lock.fd())) {
    return failure(Message::kCannotOpen,
                   {.archive = run.archive.dos_path, .reason = std::strerror(errno)});
  }
  ZipHandle archive;
  if (!run.plan.decided) {
    auto opened = open_with_libzip(file, run.archive.dos_path);
    if (auto* failed = std::get_if<Failure>(&opened)) return std::move(*failed);
    archive = std::get<ZipHandle>(std::move(opened));
    zip_t* zip = archive.get();
    std::vector<Decision> decisions =
        decide(run.inputs, run.mode, run.archive,
               [zip](const std::string& name) { return held_by_libzip(zip, name); });
    // The route may change here, even to a refusal, so it is looked at only after this point.
    run.plan = choose_route(std::move(decisions), run.inputs, run.archive, run.index);
  }
  if (run.plan.route == Route::kRefused) return run.plan.refusal;
  if (std::optional<Failure> damage = rewrite_damage(run)) return damage;
  print_decisions(run);
  if (run.plan.route != Route::kRewrite) return act_without_rewrite(run);
  flush_lines();
  return rewrite(run, file, std::move(archive));
}

}  // namespace pkzip
