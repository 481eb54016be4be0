#include "tools/pkzip/failure.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "dos/exit_status.h"

namespace pkzip {

namespace {

using dos::ExitStatus;

constexpr std::array<std::pair<FailureKind, ExitStatus>, 5> kStatuses{{
    {FailureKind::kUsage, ExitStatus::kArchiverUsage},
    {FailureKind::kFileMissing, ExitStatus::kArchiverFileMissing},
    {FailureKind::kArchiveRefused, ExitStatus::kArchiverRefused},
    {FailureKind::kWriteFailed, ExitStatus::kArchiverWriteFailed},
    {FailureKind::kDiskFull, ExitStatus::kArchiverDiskFull},
}};

constexpr std::array<int, 3> kDiskFullErrors{ENOSPC, EDQUOT, EFBIG};

}  // namespace

int exit_status(FailureKind kind) {
  const auto* found = std::find_if(kStatuses.begin(), kStatuses.end(),
                                   [kind](const auto& entry) { return entry.first == kind; });
  return dos::status_number(found == kStatuses.end() ? ExitStatus::kArchiverUsage : found->second);
}

Failure write_failure(int error_number, const std::string& what) {
  if (std::find(kDiskFullErrors.begin(), kDiskFullErrors.end(), error_number) !=
      kDiskFullErrors.end()) {
    return Failure{FailureKind::kDiskFull,
                   "Disk full writing " + what + "; archive left unchanged"};
  }
  return Failure{
      FailureKind::kWriteFailed,
      "Cannot write " + what + ": " + std::strerror(error_number) + "; archive left unchanged"};
}

}  // namespace pkzip
