/*
 * Sorts the errno of a failed open or write of the archive into a message: a full disk and a
 * folder in the archive's place get their own, other errors a general one that carries the errno.
 */
#include "tools/pkzip/failure.h"

#include <algorithm>
#include <cerrno>

namespace pkzip {

namespace {

constexpr int kDiskFullErrors[] = {ENOSPC, EDQUOT, EFBIG};

}  // namespace

bool is_disk_full(int error_number) {
  return std::ranges::find(kDiskFullErrors, error_number) != std::end(kDiskFullErrors);
}

Failure write_failure(int error_number, std::string_view archive) {
  if (is_disk_full(error_number)) {
    return failure(Message::kDiskFull, {.archive = archive, .error = error_number});
  }
  return failure(Message::kCannotWrite, {.archive = archive, .error = error_number});
}

Failure names_folder(std::string_view archive) {
  return failure(Message::kBadArchiveName,
                 {.archive = archive, .clause = Message::kArchiveNameIsFolder});
}

Failure open_failure(int error_number, std::string_view archive) {
  // The folder's failure keeps error at 0, because its clause already says why.
  if (error_number == EISDIR) return names_folder(archive);
  return failure(Message::kCannotOpen, {.archive = archive, .error = error_number});
}

}  // namespace pkzip
