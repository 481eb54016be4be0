#include "tools/pkzip/failure.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace pkzip {

namespace {

constexpr std::array<std::pair<FailureKind, int>, 5> kStatuses{{
    {FailureKind::kUsage, 1},
    {FailureKind::kFileMissing, 2},
    {FailureKind::kArchiveRefused, 3},
    {FailureKind::kWriteFailed, 4},
    {FailureKind::kDiskFull, 5},
}};

constexpr std::array<int, 3> kDiskFullErrors{ENOSPC, EDQUOT, EFBIG};

}  // namespace

int exit_status(FailureKind kind) {
  const auto* found = std::find_if(kStatuses.begin(), kStatuses.end(),
                                   [kind](const auto& entry) { return entry.first == kind; });
  return found == kStatuses.end() ? 1 : found->second;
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
