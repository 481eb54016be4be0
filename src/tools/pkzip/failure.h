#pragma once
// How a run of the archiver fails: a kind with its exit status, and a message.

#include <string>

namespace pkzip {

enum class FailureKind {
  kUsage,
  kFileMissing,
  kArchiveRefused,
  kWriteFailed,
  kDiskFull,
};

struct Failure {
  FailureKind kind = FailureKind::kUsage;
  std::string message;
};

int exit_status(FailureKind kind);

// The failure of a write, a flush or a rename that failed with errno.
Failure write_failure(int error_number, const std::string& what);

}  // namespace pkzip
