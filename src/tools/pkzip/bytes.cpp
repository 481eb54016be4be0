/*
 * Wraps zlib's CRC-32 and repeats pread and pwrite until the whole count is done, since either may
 * handle fewer bytes than asked. Both take an explicit offset and leave the file position alone.
 */
#include "tools/pkzip/bytes.h"

#include <cerrno>

#include <unistd.h>
#include <zlib.h>

namespace pkzip {

std::uint32_t crc32_start() {
  return static_cast<std::uint32_t>(crc32_z(0L, Z_NULL, 0));
}

std::uint32_t crc32_on(std::uint32_t crc, std::span<const unsigned char> bytes) {
  return static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

Result<Bytes> read_at(int fd, std::uint64_t offset, std::uint64_t count) {
  // The elements start out uninitialized, so the buffer is handed out only once the loop has
  // filled it. A count of 0 returns empty without a read.
  Bytes bytes(count);
  std::uint64_t done = 0;
  while (done < count) {
    const ssize_t got =
        pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemError{errno};
    if (got == 0) return SystemError{EIO};  // the file is shorter
    done += static_cast<std::uint64_t>(got);
  }
  return bytes;
}

Status write_at(int fd, std::uint64_t offset, const unsigned char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return SystemError{errno};
    // No progress is treated as an error, as the loop would otherwise never end.
    if (put == 0) return SystemError{EIO};
    done += static_cast<std::size_t>(put);
  }
  return {};
}

}  // namespace pkzip
