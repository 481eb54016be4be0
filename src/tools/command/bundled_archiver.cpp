#include "tools/command/bundled_archiver.h"

#include "dos/files.h"
#include "dos/machine.h"

namespace command {

bool is_bundled_archiver(const std::filesystem::path& program) {
  const std::filesystem::path folder = dos::own_executable().parent_path();
  if (folder.empty()) return false;
  const std::filesystem::path bundled_path = folder / "PKZIP.EXE";
  const std::optional<dos::FileIdentity> found = dos::host_file_identity(program);
  if (!found) return false;
  // Found under the bundled archiver's own path, it is that file: one look at it is enough.
  if (program == bundled_path) return true;
  return found == dos::host_file_identity(bundled_path);
}

}  // namespace command
