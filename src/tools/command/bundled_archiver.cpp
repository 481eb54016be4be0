#include "tools/command/bundled_archiver.h"

#include <sys/stat.h>

#include "dos/machine.h"

namespace command {

bool is_bundled_archiver(const std::filesystem::path& program) {
  const std::filesystem::path folder = dos::own_executable().parent_path();
  if (folder.empty()) return false;
  const std::filesystem::path bundled_path = folder / "PKZIP.EXE";
  struct stat found {};
  if (::stat(program.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) return false;
  // Found under the bundled archiver's own path, it is that file: one look at it is enough.
  if (program == bundled_path) return true;
  struct stat bundled {};
  if (::stat(bundled_path.c_str(), &bundled) != 0) return false;
  return found.st_dev == bundled.st_dev && found.st_ino == bundled.st_ino;
}

}  // namespace command
