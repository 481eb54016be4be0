/*
 * Turns a DOS name into an open, checked descriptor and computes the CRC-32 of what it reads
 * there. open() walks the name to a host folder, opens the last component from that folder and
 * then judges the descriptor with fstat, so the checks hold for the very file that crc() later
 * reads. Each refusal returns early, and the destructor of the half-built object closes the
 * descriptor.
 */
#include "tools/pkzip/input_file.h"

#include <zlib.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "dos/host_walk.h"
#include "dos/path.h"
#include "tools/pkzip/dos_names.h"
#include "tools/pkzip/zip_format.h"

namespace pkzip {

namespace {

constexpr std::size_t kCrcChunk = 1 << 16;

}  // namespace

Result<InputFile, Failure> InputFile::open(const dos::Text& name) {
  InputFile input;
  // The path is stored before the walk, so a walk that ends at a foreign link can still name it in
  // the message.
  auto found = dos_names([&] {
    const dos::Text full = dos::canonicalize(name);
    input.dos_path_ = full.bytes();
    input.stored_name_ = dos::split_full_path(full).name.bytes();
    return dos::host_place_of_full(full);
  });
  if (!found && found.error().foreign_link) {
    return failure(Message::kForeignPathLink,
                   {.archive = input.dos_path_, .reason = found.error().sentence});
  }
  if (!found) {
    return failure(Message::kBadFileName,
                   {.file = name.bytes(), .dos_error = found.error().dos_error});
  }
  const dos::HostPlace place = std::move(*found);
  // Without waiting on a pipe, from the folder the walk checked: what is not a regular file
  // is refused below.
  input.fd_ = ::openat(place.folder.get(), place.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const Status opened =
      input.fd_ >= 0 ? status_of_call(fstat(input.fd_, &input.status_)) : SystemError{errno};
  if (!opened) {
    // O_NOFOLLOW makes a link in the last component fail with ELOOP; opening a socket gives ENXIO.
    switch (opened.error().number) {
      case ELOOP:
        return failure(Message::kFileIsLink, {.file = input.dos_path_});
      case ENXIO:
        return failure(Message::kFileNotAFile, {.file = input.dos_path_});
      case ENOENT:
      case ENOTDIR:
        return failure(Message::kFileNotFound, {.file = input.dos_path_});
      default:
        return failure(Message::kCannotReadFile,
                       {.file = input.dos_path_, .error = opened.error().number});
    }
  }
  if (!S_ISREG(input.status_.st_mode)) {
    // A folder opens for reading without an error, so it gets this far and is reported as not
    // found.
    const bool folder = S_ISDIR(input.status_.st_mode);
    return failure(folder ? Message::kFileNotFound : Message::kFileNotAFile,
                   {.file = input.dos_path_});
  }
  if (input.status_.st_nlink != 1) {
    const std::string links = std::to_string(input.status_.st_nlink);
    return failure(Message::kFileHasLinks, {.file = input.dos_path_, .count = links});
  }
  // The entry's sizes are fields of 32 bits.
  if (static_cast<std::uint64_t>(input.status_.st_size) >= zip_format::kMax32) {
    return failure(Message::kFileTooLarge, {.file = input.dos_path_});
  }
  // In a folder others may write, only a file of the user's own is added.
  struct stat folder {};
  // A folder that cannot be examined counts as open to others, so that error leads to a refusal.
  if (input.status_.st_uid != geteuid() &&
      (fstat(place.folder.get(), &folder) != 0 || dos::open_to_others(folder))) {
    return failure(Message::kForeignFile, {.file = input.dos_path_, .owner = input.status_.st_uid});
  }
  return input;
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : dos_path_(std::move(other.dos_path_)),
      stored_name_(std::move(other.stored_name_)),
      status_(other.status_),
      fd_(std::exchange(other.fd_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  // After the swap the old descriptor belongs to other, whose destructor closes it.
  std::swap(dos_path_, other.dos_path_);
  std::swap(stored_name_, other.stored_name_);
  std::swap(status_, other.status_);
  std::swap(fd_, other.fd_);
  return *this;
}

Result<std::uint32_t> InputFile::crc() const {
  std::vector<unsigned char> buffer(kCrcChunk);
  uLong crc = crc32(0L, Z_NULL, 0);
  off_t offset = 0;
  for (;;) {
    // pread takes its own offset, so the descriptor's shared position stays put for other readers
    // of fd(). A short read only moves offset by what came; an empty file gives a CRC of 0.
    const ssize_t got = pread(fd_, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemError{errno};
    if (got == 0) break;
    crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
    offset += got;
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace pkzip
