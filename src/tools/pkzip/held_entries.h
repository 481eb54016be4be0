#pragma once
// The entries an archive holds, read from its central directory by this program itself, for
// deciding an update without libzip. Names are looked up as libzip does: the first entry of
// exactly that name, else the first whose name differs only in the case of ASCII letters.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tools/pkzip/archive_layout.h"
#include "tools/pkzip/central_directory.h"

namespace pkzip {

struct HeldEntry {
  std::size_t index = 0;              // in the central directory, as libzip numbers entries
  std::string name;                   // as stored
  std::time_t mtime = 0;              // its DOS time, read as local time
  std::optional<std::uint64_t> size;  // nothing when only a ZIP64 field holds it
  std::uint32_t crc = 0;
};

class HeldEntries {
 public:
  // Nothing when the central directory cannot be read or parsed.
  static std::optional<HeldEntries> read(int fd, const ArchiveEnd& end);

  // Nothing when no entry has the name.
  std::optional<HeldEntry> find(const std::string& name) const;

 private:
  std::vector<CentralRecord> records_;
};

}  // namespace pkzip
