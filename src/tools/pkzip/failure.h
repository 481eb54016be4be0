#pragma once
// How a run of the archiver fails: a message of the table in messages.h, which gives the
// exit status, and what failed: the archive, the file or the record concerned, the errno of
// the system call that failed and the clause that says why. The text is made from these by
// messages.h only when the failure is printed.

#include <optional>
#include <string>

#include "tools/pkzip/messages.h"
#include "tools/pkzip/result.h"

namespace pkzip {

struct Failure {
  Message message = Message::kBadSwitch;
  std::string archive;
  std::string file;
  std::string reason;  // the switch typed, or the DOS layer's own words of a refusal it made
  std::string count;
  std::string record;
  std::string command;
  int error = 0;      // the errno of the failing call; 0 when none failed
  int dos_error = 0;  // the DOS layer's run-time error (dos/error.h); 0 when none
  std::optional<uid_t> owner;
  std::optional<Message> clause;
  std::optional<EntryDamage> damage;

  int exit_status() const { return dos::status_number(message_status(message)); }
  MessageFields fields() const {
    return {.archive = archive,
            .file = file,
            .reason = reason,
            .count = count,
            .record = record,
            .command = command,
            .error = error,
            .dos_error = dos_error,
            .owner = owner,
            .clause = clause,
            .damage = damage ? &*damage : nullptr};
  }
};

inline Failure failure(Message message, const MessageFields& fields = {}) {
  return Failure{.message = message,
                 .archive = std::string(fields.archive),
                 .file = std::string(fields.file),
                 .reason = std::string(fields.reason),
                 .count = std::string(fields.count),
                 .record = std::string(fields.record),
                 .command = std::string(fields.command),
                 .error = fields.error,
                 .dos_error = fields.dos_error,
                 .owner = fields.owner,
                 .clause = fields.clause,
                 .damage = fields.damage ? std::optional(*fields.damage) : std::nullopt};
}

// The failure of a write, a flush or a rename of the archive that failed with errno; the
// archive is left as it was.
Failure write_failure(int error_number, std::string_view archive);

// The failure of an open (or the look that follows it) of the archive that failed with errno;
// a folder of the archive's name is named for what it is.
Failure open_failure(int error_number, std::string_view archive);

// The archive's name names a folder.
Failure names_folder(std::string_view archive);

// Whether errno tells of a full disk (or a file size limit, which fails a write alike).
bool is_disk_full(int error_number);

}  // namespace pkzip
