#pragma once
// The one table that turns a failure of the host (an errno value) into a run-time error.
//
//   ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP   76 Path not found (a folder or the file is missing)
//   EACCES, EPERM, EROFS, EISDIR          75 Path/File access error (access refused)
//   EWOULDBLOCK (a lock), ETXTBSY, EBUSY  70 Permission denied (held by another program)
//   ENOSPC, EDQUOT, EFBIG                 61 Disk full
//   EMFILE, ENFILE                        67 Too many files
//   ENOMEM                                 7 Out of memory
//   anything else                         75 Path/File access error

#include "dos/error.h"

namespace dos {

ErrorCode host_error(int errno_value);

// Raises the run-time error of host_error(errno_value).
[[noreturn]] void raise_host_error(int errno_value);

}  // namespace dos
