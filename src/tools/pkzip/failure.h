#pragma once
// How a run of the archiver fails: a message of the table in messages.h, which gives the
// exit status, and its text.

#include <string>
#include <string_view>

#include "tools/pkzip/messages.h"

namespace pkzip {

struct Failure {
  Message message = Message::kBadSwitch;
  std::string text;
  int exit_status() const { return dos::status_number(message_status(message)); }
};

inline Failure failure(Message message, const MessageFields& fields = {}) {
  return Failure{.message = message, .text = message_text(message, fields)};
}

// The failure of a write, a flush or a rename of the archive that failed with errno; the
// archive is left as it was.
Failure write_failure(int error_number, std::string_view archive);

// Whether errno tells of a full disk (or a file size limit, which fails a write alike).
bool is_disk_full(int error_number);

}  // namespace pkzip
