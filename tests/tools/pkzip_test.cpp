#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "support/scratch.h"

namespace {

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

Archive read_archive(const std::filesystem::path& path) {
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
    zip_file_t* file = zip_fopen_index(archive, at, ZIP_FL_COMPRESSED);
    zip_fread(file, entry.raw.data(), entry.raw.size());
    zip_fclose(file);
    result.entries.push_back(entry);
  }
  zip_discard(archive);
  return result;
}

const Entry* find_entry(const Archive& archive, const std::string& name) {
  for (const Entry& entry : archive.entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

void set_mtime(const std::filesystem::path& path, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct stat status_of(const std::filesystem::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status;
}

std::string random_bytes(std::size_t count, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::string bytes(count, '\0');
  for (std::size_t at = 0; at + 8 <= count; at += 8) {
    const std::uint64_t word = generator();
    std::memcpy(bytes.data() + at, &word, 8);
  }
  return bytes;
}

std::vector<std::string> temp_files(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".pkzip-") != std::string::npos) {
      found.push_back(entry.path().filename().string());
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
  // An archive made by zip holding data.bin and the given extra files, all dated kHeldTime.
  void make_archive(const std::string& name, const std::vector<std::string>& files) const {
    std::vector<std::string> arguments{"-q", name};
    for (const std::string& file : files) {
      set_mtime(x_ / file, kHeldTime);
      arguments.push_back(file);
    }
    const auto made = test_support::run(
        "/usr/bin/zip", arguments,
        {.environment = {}, .file_size_limit = std::nullopt, .working_directory = x_.path()});
    ASSERT_EQ(made.status, 0) << made.output;
  }
  void expect_valid(const std::filesystem::path& archive) const {
    EXPECT_EQ(test_support::run("/usr/bin/unzip", {"-tq", archive.string()}, {}).status, 0);
    const auto python = test_support::run(
        "/usr/bin/env",
        {"python3", "-c",
         "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)",
         archive.string()},
        {.environment = {"PATH=/usr/local/bin:/usr/bin:/bin:" + std::string(std::getenv("PATH"))},
         .file_size_limit = std::nullopt,
         .working_directory = {}});
    EXPECT_EQ(python.status, 0) << python.output;
  }

  ScratchFolder x_;
};

TEST_F(Pkzip, CreatesAMissingArchiveUnderItsDosName) {
  write_file(x_ / "file_id.diz", "alpha");
  const auto finished = pkzip({"-u", "X:\\NEW", "X:\\FILE_ID.DIZ"});
  EXPECT_EQ(finished.status, 0) << finished.output;
  EXPECT_NE(finished.output.find("Adding: FILE_ID.DIZ"), std::string::npos) << finished.output;
  const Archive archive = read_archive(x_ / "NEW.ZIP");
  ASSERT_EQ(archive.entries.size(), 1U);
  EXPECT_EQ(archive.entries[0].name, "FILE_ID.DIZ");
  EXPECT_EQ(archive.entries[0].size, 5U);
  expect_valid(x_ / "NEW.ZIP");
  EXPECT_TRUE(temp_files(x_.path()).empty());
}

TEST_F(Pkzip, AddsToAnArchiveKeepingEntriesCommentAndPermissions) {
  write_file(x_ / "data.bin", random_bytes(300000, 1));
  write_file(x_ / "note.txt", std::string(5000, 'n'));
  make_archive("old.zip", {"data.bin", "note.txt"});
  zip_t* commented = zip_open((x_ / "old.zip").c_str(), 0, nullptr);
  zip_set_archive_comment(commented, "kept comment", 12);
  zip_close(commented);
  std::filesystem::permissions(x_ / "old.zip", std::filesystem::perms(0640));
  const Archive before = read_archive(x_ / "old.zip");
  write_file(x_ / "sub.dir", "");  // not named: must stay out
  std::filesystem::create_directory(x_ / "in");
  write_file(x_ / "in" / "file_id.diz", "alpha");

  const auto finished = pkzip({"-U", "X:\\OLD.ZIP", "X:\\IN\\FILE_ID.DIZ"});
  EXPECT_EQ(finished.status, 0) << finished.output;
  const Archive after = read_archive(x_ / "old.zip");
  ASSERT_EQ(after.entries.size(), 3U);
  EXPECT_EQ(after.entries[0], before.entries[0]);
  EXPECT_EQ(after.entries[1], before.entries[1]);
  EXPECT_EQ(after.entries[2].name, "FILE_ID.DIZ");
  EXPECT_EQ(after.comment, "kept comment");
  EXPECT_EQ(status_of(x_ / "old.zip").st_mode & 07777, 0640U);
  expect_valid(x_ / "old.zip");
}

// The held FILE_ID.DIZ is dated kHeldTime and holds "old text".
struct FreshnessCase {
  const char* label;
  std::string content;
  std::time_t mtime;
  bool replaced;
};

TEST_F(Pkzip, ReplacesANewerFileAndAChangedOneOfTheSameTimeOnly) {
  const FreshnessCase cases[] = {
      {"newer", "new text", kHeldTime + 60, true},
      {"same time, other content", "new text", kHeldTime, true},
      {"same time, one second later", "new text!", kHeldTime + 1, true},
      {"same time, same content", "old text", kHeldTime + 1, false},
      {"older", "new text", kHeldTime - 60, false},
  };
  for (const FreshnessCase& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(x_ / "data.bin", random_bytes(20000, 2));
    write_file(x_ / "FILE_ID.DIZ", "old text");
    make_archive("a.zip", {"data.bin", "FILE_ID.DIZ"});
    const Archive before = read_archive(x_ / "a.zip");
    const struct stat archive_before = status_of(x_ / "a.zip");
    write_file(x_ / "FILE_ID.DIZ", c.content);
    set_mtime(x_ / "FILE_ID.DIZ", c.mtime);

    const auto finished = pkzip({"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"});
    EXPECT_EQ(finished.status, 0) << finished.output;
    const Archive after = read_archive(x_ / "a.zip");
    ASSERT_EQ(after.entries.size(), 2U);
    EXPECT_EQ(after.entries[0], before.entries[0]);
    const Entry& diz = after.entries[1];
    if (c.replaced) {
      EXPECT_NE(finished.output.find("Updating: FILE_ID.DIZ"), std::string::npos);
      EXPECT_EQ(diz.size, c.content.size());
      EXPECT_EQ(diz.mtime, c.mtime - c.mtime % 2);
      EXPECT_EQ(diz.timestamp_fields, 0);  // the old extended timestamp is gone
      expect_valid(x_ / "a.zip");
    } else {
      EXPECT_EQ(diz, before.entries[1]);
      const struct stat archive_after = status_of(x_ / "a.zip");
      EXPECT_EQ(archive_after.st_ino, archive_before.st_ino);
      EXPECT_EQ(archive_after.st_mtim.tv_nsec, archive_before.st_mtim.tv_nsec);
    }
    std::filesystem::remove(x_ / "a.zip");
  }
}

TEST_F(Pkzip, FindsTheHeldCopyWithoutRegardToCase) {
  write_file(x_ / "file_id.diz", "old");
  make_archive("a.zip", {"file_id.diz"});
  write_file(x_ / "file_id.diz", "new text");
  set_mtime(x_ / "file_id.diz", kHeldTime + 10);
  EXPECT_EQ(pkzip({"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"}).status, 0);
  const Archive after = read_archive(x_ / "a.zip");
  ASSERT_EQ(after.entries.size(), 1U);
  EXPECT_EQ(after.entries[0].name, "file_id.diz");
  EXPECT_EQ(after.entries[0].size, 8U);
}

TEST_F(Pkzip, RefusesDataOutsideTheEntriesAndLeavesTheArchiveAlone) {
  write_file(x_ / "FILE_ID.DIZ", "x");
  make_archive("plain.zip", {"FILE_ID.DIZ"});
  const std::string plain = read_file(x_ / "plain.zip");
  write_file(x_ / "FILE_ID.DIZ", "newer");
  set_mtime(x_ / "FILE_ID.DIZ", kHeldTime + 10);
  const std::pair<const char*, std::string> cases[] = {
      {"stub in front", "MZ self-extractor stub" + plain},
      {"data behind the end", plain + "trailing junk"},
      {"not an archive", std::string(100, 'q')},
  };
  for (const auto& [label, bytes] : cases) {
    SCOPED_TRACE(label);
    write_file(x_ / "odd.zip", bytes);
    const auto finished = pkzip({"-U", "X:\\ODD.ZIP", "X:\\FILE_ID.DIZ"});
    EXPECT_EQ(finished.status, 3) << finished.output;
    EXPECT_EQ(read_file(x_ / "odd.zip"), bytes);
  }
}

TEST_F(Pkzip, UpdatesThroughASymbolicLink) {
  std::filesystem::create_directory(x_ / "real");
  write_file(x_ / "FILE_ID.DIZ", "x");
  make_archive("real/target.zip", {"FILE_ID.DIZ"});
  std::filesystem::create_symlink("real/target.zip", x_ / "link.zip");
  write_file(x_ / "FILE_ID.DIZ", "through");
  set_mtime(x_ / "FILE_ID.DIZ", kHeldTime + 10);
  EXPECT_EQ(pkzip({"-U", "X:\\LINK.ZIP", "X:\\FILE_ID.DIZ"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(x_ / "link.zip"));
  EXPECT_EQ(read_archive(x_ / "real" / "target.zip").entries.at(0).size, 7U);
  EXPECT_TRUE(temp_files(x_.path()).empty());
  EXPECT_TRUE(temp_files(x_ / "real").empty());
}

TEST_F(Pkzip, FailsClearlyOnBadArgumentsAndMissingFiles) {
  write_file(x_ / "FILE_ID.DIZ", "x");
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"-U", "X:\\A.ZIP", "X:\\NONE.TXT"}, 2},
      {{"-U", "X:\\A.ZIP", "X:\\NODIR\\FILE_ID.DIZ"}, 2},
      {{"-Z", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"}, 1},
      {{"-U", "X:\\A.ZIP"}, 1},
      {{"-U", "Q:\\A.ZIP", "X:\\FILE_ID.DIZ"}, 3},
  };
  for (const auto& [arguments, status] : cases) {
    const auto finished = pkzip(arguments);
    EXPECT_EQ(finished.status, status) << finished.output;
    EXPECT_NE(finished.output.find("PKZIP: "), std::string::npos) << finished.output;
  }
  EXPECT_FALSE(std::filesystem::exists(x_ / "A.ZIP"));
}

// A large stored archive: 200 MB that do not compress.
class PkzipInterrupted : public Pkzip {
 protected:
  void SetUp() override {
    write_file(x_ / "big.bin", random_bytes(std::size_t{200} << 20, 3));
    zip_t* archive = zip_open((x_ / "BIG.ZIP").c_str(), ZIP_CREATE, nullptr);
    const zip_int64_t index = zip_file_add(
        archive, "BIG.BIN", zip_source_file(archive, (x_ / "big.bin").c_str(), 0, -1), 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    ASSERT_EQ(zip_close(archive), 0);
    std::filesystem::remove(x_ / "big.bin");
    write_file(x_ / "FILE_ID.DIZ", "stamp");
    before_ = status_of(x_ / "BIG.ZIP");
    tail_ = read_file(x_ / "BIG.ZIP").substr(static_cast<std::size_t>(before_.st_size) - 65536);
  }
  void expect_unchanged() const {
    const struct stat after = status_of(x_ / "BIG.ZIP");
    EXPECT_EQ(after.st_ino, before_.st_ino);
    EXPECT_EQ(after.st_size, before_.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before_.st_mtim.tv_nsec);
    EXPECT_EQ(read_file(x_ / "BIG.ZIP").substr(static_cast<std::size_t>(after.st_size) - 65536),
              tail_);
  }
  void expect_next_run_cleans_up() const {
    EXPECT_EQ(pkzip({"-U", "X:\\BIG.ZIP", "X:\\FILE_ID.DIZ"}).status, 0);
    EXPECT_TRUE(temp_files(x_.path()).empty());
    EXPECT_NE(find_entry(read_archive(x_ / "BIG.ZIP"), "FILE_ID.DIZ"), nullptr);
  }
  struct stat before_ {};
  std::string tail_;
};

TEST_F(PkzipInterrupted, KilledWhileWritingLeavesTheOldArchive) {
  const std::filesystem::path output = x_ / "output";
  const pid_t child = test_support::start(QUILLET_PKZIP_EXE, {"-U", "X:\\BIG.ZIP", "X:\\FILE_ID.DIZ"},
                                        {.environment = {"DOSDRIVE_X=" + x_.path().string()},
                                         .file_size_limit = std::nullopt,
                                         .working_directory = x_.path()},
                                        output);
  while (temp_files(x_.path()).empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  kill(child, SIGKILL);
  EXPECT_EQ(test_support::wait_status(child), 128 + SIGKILL);
  expect_unchanged();
  EXPECT_EQ(temp_files(x_.path()).size(), 1U);
  expect_next_run_cleans_up();
}

TEST_F(PkzipInterrupted, AFullDiskLeavesTheOldArchive) {
  const auto finished = pkzip({"-U", "X:\\BIG.ZIP", "X:\\FILE_ID.DIZ"}, off_t{50} << 20);
  EXPECT_EQ(finished.status, 5) << finished.output;
  EXPECT_NE(finished.output.find("Disk full"), std::string::npos) << finished.output;
  expect_unchanged();
  EXPECT_TRUE(temp_files(x_.path()).empty());
  expect_next_run_cleans_up();
}

}  // namespace
