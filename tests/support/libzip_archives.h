#pragma once
// Archives of several entries made with libzip, for tests that need entries of their own
// names, bytes and times; the running test fails when one cannot be made.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ArchiveEntry {
  std::string name;
  std::string bytes;
};

// An archive at path holding the entries in order, each dated entry_time when given (libzip
// dates them now otherwise).
void make_archive(const std::filesystem::path& path, const std::vector<ArchiveEntry>& entries,
                  std::optional<std::time_t> entry_time = std::nullopt);

}  // namespace test_support
