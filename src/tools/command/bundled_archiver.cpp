#include "tools/command/bundled_archiver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

namespace command {

namespace {

std::filesystem::path own_folder() {
  std::array<char, 4096> buffer{};
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)))
      .parent_path();
}

}  // namespace

bool is_bundled_archiver(const std::filesystem::path& program) {
  const std::filesystem::path folder = own_folder();
  if (folder.empty()) return false;
  struct stat found {};
  struct stat bundled {};
  if (::stat(program.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) return false;
  if (::stat((folder / "PKZIP.EXE").c_str(), &bundled) != 0) return false;
  return found.st_dev == bundled.st_dev && found.st_ino == bundled.st_ino;
}

}  // namespace command
