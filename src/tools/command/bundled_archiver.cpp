#include "tools/command/bundled_archiver.h"

#include <sys/stat.h>

#include "dos/machine.h"

namespace command {

bool is_bundled_archiver(const std::filesystem::path& program) {
  const std::filesystem::path folder = dos::own_executable().parent_path();
  if (folder.empty()) return false;
  struct stat found {};
  struct stat bundled {};
  if (::stat(program.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) return false;
  if (::stat((folder / "PKZIP.EXE").c_str(), &bundled) != 0) return false;
  return found.st_dev == bundled.st_dev && found.st_ino == bundled.st_ino;
}

}  // namespace command
