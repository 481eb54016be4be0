/*
 * Looks a host errno value up in one fixed table and, for callers that cannot go on, raises the
 * run-time error found there.
 */
#include "dos/host_errors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace dos {

namespace {

// Looked up by value, so the order is free, but of two rows with one errno the first wins. On
// Linux EAGAIN equals EWOULDBLOCK and so also gives kPermissionDenied.
constexpr auto kHostErrors = std::to_array<std::pair<int, ErrorCode>>({
    {ENOENT, ErrorCode::kPathNotFound},
    {ENOTDIR, ErrorCode::kPathNotFound},
    {ENAMETOOLONG, ErrorCode::kPathNotFound},
    {ELOOP, ErrorCode::kPathNotFound},
    {EACCES, ErrorCode::kPathFileAccessError},
    {EPERM, ErrorCode::kPathFileAccessError},
    {EROFS, ErrorCode::kPathFileAccessError},
    {EISDIR, ErrorCode::kPathFileAccessError},
    {EWOULDBLOCK, ErrorCode::kPermissionDenied},
    {ETXTBSY, ErrorCode::kPermissionDenied},
    {EBUSY, ErrorCode::kPermissionDenied},
    {ENOSPC, ErrorCode::kDiskFull},
    {EDQUOT, ErrorCode::kDiskFull},
    {EFBIG, ErrorCode::kDiskFull},
    {EMFILE, ErrorCode::kTooManyFiles},
    {ENFILE, ErrorCode::kTooManyFiles},
    {ENOMEM, ErrorCode::kOutOfMemory},
});

}  // namespace

ErrorCode host_error(int errno_value) {
  const auto* found =
      std::find_if(kHostErrors.begin(), kHostErrors.end(),
                   [errno_value](const auto& entry) { return entry.first == errno_value; });
  // Values without a row, 0 included, still give an error: EIO comes out as kPathFileAccessError.
  return found == kHostErrors.end() ? ErrorCode::kPathFileAccessError : found->second;
}

void raise_host_error(int errno_value) {
  raise(host_error(errno_value));
}

}  // namespace dos
