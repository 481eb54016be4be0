#pragma once
// What the archiver's tests share: reading an archive back through libzip, file times, and
// a fixture with drive X: on a scratch folder where archives are made by zip and updated by
// the built PKZIP.EXE.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zip.h>

#include "support/python.h"
#include "support/scratch.h"
#include "support/zip_archives.h"
#include "tools/pkzip/undo_record.h"
#include "tools/pkzip/write_steps.h"

namespace pkzip_testing {

// A hook of the archiver's test build for the environment: variable (such as
// QUILLET_PKZIP_KILL_AFTER_STEP) acting right after step.
using test_support::python_path;

inline std::string after_step(std::string_view variable, pkzip::WriteStep step) {
  return std::string(variable) + "=" + std::to_string(static_cast<int>(step));
}

using test_support::read_file;
using test_support::ScratchFolder;
using test_support::write_file;

constexpr std::time_t kHeldTime = 1592222400;  // an even second
constexpr zip_uint16_t kExtendedTimestamp = 0x5455;

struct Entry {
  std::string name;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::time_t mtime = 0;
  std::string raw;  // the stored (compressed) bytes
  int timestamp_fields = 0;
  bool operator==(const Entry&) const = default;
};

struct Archive {
  std::vector<Entry> entries;
  std::string comment;
};

inline Archive read_archive(const std::filesystem::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) ADD_FAILURE() << "cannot open " << path;
  Archive result;
  if (archive == nullptr) return result;
  int comment_size = 0;
  const char* comment = zip_get_archive_comment(archive, &comment_size, ZIP_FL_ENC_RAW);
  if (comment != nullptr) result.comment.assign(comment, static_cast<std::size_t>(comment_size));
  for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
    const auto at = static_cast<zip_uint64_t>(index);
    zip_stat_t stat{};
    zip_stat_index(archive, at, 0, &stat);
    Entry entry{.name = stat.name,
                .crc = stat.crc,
                .size = stat.size,
                .mtime = stat.mtime,
                .raw = std::string(stat.comp_size, '\0'),
                .timestamp_fields = zip_file_extra_fields_count_by_id(
                    archive, at, kExtendedTimestamp, ZIP_FL_LOCAL | ZIP_FL_CENTRAL)};
    // An encrypted entry is read with the password the tests use.
    zip_file_t* file = zip_fopen_index_encrypted(archive, at, ZIP_FL_COMPRESSED, "secret");
    if (file != nullptr) {
      zip_fread(file, entry.raw.data(), entry.raw.size());
      zip_fclose(file);
    } else {
      ADD_FAILURE() << "cannot read " << entry.name;
    }
    result.entries.push_back(entry);
  }
  zip_discard(archive);
  return result;
}

inline const Entry* find_entry(const Archive& archive, const std::string& name) {
  for (const Entry& entry : archive.entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

inline void set_mtime(const std::filesystem::path& path, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline struct stat status_of(const std::filesystem::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status;
}

inline std::string random_bytes(std::size_t count, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::string bytes(count, '\0');
  for (std::size_t at = 0; at + 8 <= count; at += 8) {
    const std::uint64_t word = generator();
    std::memcpy(bytes.data() + at, &word, 8);
  }
  return bytes;
}

// What the archiver left in folder: its files, and the undo records in its files' attributes.
inline std::vector<std::string> temp_files(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".pkzip-") != std::string::npos) {
      found.push_back(entry.path().filename().string());
    }
    if (getxattr(entry.path().c_str(), pkzip::kUndoAttribute, nullptr, 0) >= 0) {
      found.push_back(entry.path().filename().string() + " (" + pkzip::kUndoAttribute + ")");
    }
  }
  return found;
}

// Drive X: is a scratch folder; archives are made there with zip and updated by PKZIP.
class Pkzip : public ::testing::Test {
 protected:
  test_support::Finished pkzip(const std::vector<std::string>& arguments,
                               std::optional<off_t> file_size_limit = std::nullopt) const {
    return test_support::run(QUILLET_PKZIP_EXE, arguments,
                             {.environment = {"DOSDRIVE_X=" + x_.path().string()},
                              .file_size_limit = file_size_limit,
                              .working_directory = x_.path()});
  }
  // An archive made by zip holding the given files, all dated when.
  void make_archive(const std::string& name, const std::vector<std::string>& files,
                    std::time_t when = kHeldTime) const {
    for (const std::string& file : files) set_mtime(x_ / file, when);
    std::string problem;
    ASSERT_TRUE(test_support::zip_files(x_.path(), name, files, &problem)) << problem;
  }
  // Runs a Python script in X: with the given arguments.
  void python(const std::string& script, std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-c", script});
    const auto made = test_support::run_python(arguments, x_.path());
    ASSERT_EQ(made.status, 0) << made.output;
  }
  void expect_valid(const std::filesystem::path& archive) const {
    EXPECT_EQ(test_support::run("/usr/bin/unzip", {"-tq", archive.string()}, {}).status, 0);
    const auto python = test_support::run(
        "/usr/bin/env",
        {"python3", "-c",
         "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)",
         archive.string()},
        {.environment = {python_path()}, .file_size_limit = std::nullopt, .working_directory = {}});
    EXPECT_EQ(python.status, 0) << python.output;
    const auto seven = test_support::run("/usr/bin/7z", {"t", archive.string()}, {});
    EXPECT_EQ(seven.status, 0) << seven.output;
  }

  ScratchFolder x_;
};

}  // namespace pkzip_testing
