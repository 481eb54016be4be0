#pragma once
// The archiver's data-file cases, read from the table tests/tools/archives/cases.txt: what a
// run on each archive that make_archives.py makes must come to.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pkzip_testing {

struct ArchiveCase {
  std::string name;
  int line = 0;  // of its first line in the table
  std::vector<std::string> arguments;
  int status = -1;
  std::vector<std::string> says;
  std::optional<std::string> ends;
  bool unchanged = false;
  bool damaged = false;  // damaged before and after: its bytes in front of FILE_ID.DIZ kept
  std::vector<std::string> kept;
  std::optional<std::size_t> entries;
  std::optional<std::string> diz;
  std::optional<std::string> comment;
};

struct ArchiveCases {
  std::vector<ArchiveCase> cases;
  std::vector<std::string> errors;  // lines the table cannot hold, each with its number
};

ArchiveCases read_archive_cases(const std::filesystem::path& table);

// Names a case in test names and messages.
inline void PrintTo(const ArchiveCase& c, std::ostream* out) {
  *out << c.name;
}

}  // namespace pkzip_testing
