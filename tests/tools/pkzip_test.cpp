#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "tools/pkzip_fixture.h"

namespace {

using namespace pkzip_testing;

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
  std::time_t held_mtime = kHeldTime;
};

// A held copy dated later than now (made under a time zone ahead of this one) is no newer
// than any file: it is decided by content.
TEST_F(Pkzip, ReplacesANewerFileAndAChangedOneOfTheSameTimeOnly) {
  const std::time_t now = std::time(nullptr);
  const std::time_t tomorrow = now + 86400;
  const FreshnessCase cases[] = {
      {"newer", "new text", kHeldTime + 60, true},
      {"same time, other content", "new text", kHeldTime, true},
      {"same time, one second later", "new text!", kHeldTime + 1, true},
      {"same time, same content", "old text", kHeldTime + 1, false},
      {"older", "new text", kHeldTime - 60, false},
      {"held copy in the future, other content", "new text", now - 60, true, tomorrow},
      {"held copy in the future, same content", "old text", now - 60, false, tomorrow},
  };
  for (const FreshnessCase& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(x_ / "data.bin", random_bytes(20000, 2));
    write_file(x_ / "FILE_ID.DIZ", "old text");
    make_archive("a.zip", {"data.bin", "FILE_ID.DIZ"}, c.held_mtime);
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

// Several entries of the file's name, in any case, one of them current: the update rewrites
// the archive to hold the name once, the new copy, with the other entries' bytes kept.
TEST_F(Pkzip, LeavesOneEntryOfANameHeldSeveralTimes) {
  write_file(x_ / "FILE_ID.DIZ", "stamp");
  write_file(x_ / "stale.diz", "stale description");
  write_file(x_ / "data.bin", random_bytes(4096, 5));
  for (const char* file : {"FILE_ID.DIZ", "stale.diz", "data.bin"}) set_mtime(x_ / file, kHeldTime);
  // The entries in order, each as name=file on disk.
  const std::vector<std::string> cases[] = {
      {"FILE_ID.DIZ=FILE_ID.DIZ", "DATA.BIN=data.bin", "FILE_ID.DIZ=stale.diz"},
      {"file_id.diz=stale.diz", "DATA.BIN=data.bin", "FILE_ID.DIZ=FILE_ID.DIZ"},
      {"DATA.BIN=data.bin", "File_Id.Diz=FILE_ID.DIZ", "file_id.diz=stale.diz"},
  };
  for (const std::vector<std::string>& entries : cases) {
    SCOPED_TRACE(entries.front());
    std::filesystem::remove(x_ / "DUP.ZIP");
    python(
        "import sys, zipfile, warnings\n"
        "warnings.simplefilter('ignore')\n"
        "with zipfile.ZipFile('DUP.ZIP', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "  for entry in sys.argv[1:]:\n"
        "    name, file = entry.split('=')\n"
        "    z.write(file, name)\n",
        entries);
    const Entry data_before = *find_entry(read_archive(x_ / "DUP.ZIP"), "DATA.BIN");

    const auto finished = pkzip({"-U", "X:\\DUP.ZIP", "X:\\FILE_ID.DIZ"});
    EXPECT_EQ(finished.status, 0) << finished.output;
    const Archive after = read_archive(x_ / "DUP.ZIP");
    ASSERT_EQ(after.entries.size(), 2U);
    const Entry* data = find_entry(after, "DATA.BIN");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->raw, data_before.raw);
    const Entry& diz = after.entries[data == &after.entries[0] ? 1 : 0];
    EXPECT_EQ(diz.size, 5U) << diz.name;
    expect_valid(x_ / "DUP.ZIP");
  }
}

// Each refusal names its cause, ends in "left unchanged" and has a status of its own.
TEST_F(Pkzip, RefusesWhatARewriteWouldNotKeepAndLeavesTheArchiveAlone) {
  write_file(x_ / "FILE_ID.DIZ", "x");
  make_archive("plain.zip", {"FILE_ID.DIZ"});
  const std::string plain = read_file(x_ / "plain.zip");
  write_file(x_ / "FILE_ID.DIZ", "newer");
  set_mtime(x_ / "FILE_ID.DIZ", kHeldTime + 10);
  struct RefusalCase {
    const char* label;
    std::string bytes;
    int status;
    std::string message;
  };
  // Bytes in front whose end record places the directory further on than it lies: the offsets
  // do not account for them (a self-extracting program is taken; see the data-file cases).
  std::string misplaced = "MZ self-extractor stub" + plain;
  misplaced[misplaced.size() - 6] = static_cast<char>(misplaced[misplaced.size() - 6] + 100);
  const RefusalCase cases[] = {
      {"data in front, offsets past it", misplaced, 10,
       "X:\\ODD.ZIP has data in front of its first entry"},
      {"data behind the end", plain + "trailing junk", 11,
       "X:\\ODD.ZIP has data after its end record"},
      {"not an archive", std::string(100, 'q'), 12, "X:\\ODD.ZIP is not a ZIP archive"},
      {"an empty file", "", 12, "X:\\ODD.ZIP is an empty file, not a ZIP archive"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(x_ / "odd.zip", c.bytes);
    const auto finished = pkzip({"-U", "X:\\ODD.ZIP", "X:\\FILE_ID.DIZ"});
    EXPECT_EQ(finished.status, c.status) << finished.output;
    EXPECT_NE(finished.output.find(c.message), std::string::npos) << finished.output;
    EXPECT_NE(finished.output.find("; left unchanged"), std::string::npos) << finished.output;
    EXPECT_EQ(read_file(x_ / "odd.zip"), c.bytes);
  }
}

// One part of a split archive is not rewritten. An encrypted FILE_ID.DIZ is replaced without a
// password, and another encrypted entry is kept as it is stored.
TEST_F(Pkzip, RefusesASplitArchiveAndKeepsEncryptedEntriesAsStored) {
  write_file(x_ / "FILE_ID.DIZ", "old");
  write_file(x_ / "data.bin", random_bytes(300000, 9));
  const auto zip = [&](const std::vector<std::string>& arguments) {
    const auto made = test_support::run(
        "/usr/bin/zip", arguments,
        {.environment = {}, .file_size_limit = std::nullopt, .working_directory = x_.path()});
    ASSERT_EQ(made.status, 0) << made.output;
  };
  zip({"-q", "-P", "secret", "LOCKED.ZIP", "data.bin", "FILE_ID.DIZ"});
  zip({"-q", "-s", "100k", "SPLIT.ZIP", "data.bin", "FILE_ID.DIZ"});
  zip({"-q", "-P", "secret", "MIXED.ZIP", "data.bin"});
  zip({"-q", "MIXED.ZIP", "FILE_ID.DIZ"});
  const Entry secret = *find_entry(read_archive(x_ / "MIXED.ZIP"), "data.bin");
  const Entry locked = *find_entry(read_archive(x_ / "LOCKED.ZIP"), "data.bin");
  write_file(x_ / "FILE_ID.DIZ", "newer");
  set_mtime(x_ / "FILE_ID.DIZ", std::time(nullptr) + 10);

  const std::string split = read_file(x_ / "SPLIT.ZIP");
  const auto refused = pkzip({"-U", "X:\\SPLIT.ZIP", "X:\\FILE_ID.DIZ"});
  EXPECT_EQ(refused.status, 9) << refused.output;
  EXPECT_NE(refused.output.find("X:\\SPLIT.ZIP is one part of an archive split over several disks"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(read_file(x_ / "SPLIT.ZIP"), split);
  for (const auto& [name, kept] :
       {std::pair{"MIXED.ZIP", secret}, std::pair{"LOCKED.ZIP", locked}}) {
    SCOPED_TRACE(name);
    const auto finished = pkzip({"-U", std::string("X:\\") + name, "X:\\FILE_ID.DIZ"});
    EXPECT_EQ(finished.status, 0) << finished.output;
    const Archive after = read_archive(x_ / name);
    EXPECT_EQ(*find_entry(after, "data.bin"), kept);
    EXPECT_EQ(find_entry(after, "FILE_ID.DIZ")->size, 5U);
  }
}

// Replacing a large entry stored last with a small file rewrites the archive, rather than
// hold all behind the cut in memory and in an undo record.
TEST_F(Pkzip, ALargeLastEntryReplacedIsRewritten) {
  write_file(x_ / "small.bin", random_bytes(4096, 5));
  write_file(x_ / "big.bin", random_bytes(std::size_t{65} << 20, 6));
  make_archive("A.ZIP", {"small.bin", "big.bin"});
  const ino_t before = status_of(x_ / "A.ZIP").st_ino;
  write_file(x_ / "big.bin", "small now");
  set_mtime(x_ / "big.bin", kHeldTime + 10);
  const auto finished = pkzip({"-U", "X:\\A.ZIP", "X:\\BIG.BIN"});
  EXPECT_EQ(finished.status, 0) << finished.output;
  EXPECT_NE(status_of(x_ / "A.ZIP").st_ino, before);
  EXPECT_EQ(find_entry(read_archive(x_ / "A.ZIP"), "big.bin")->size, 9U);
  EXPECT_TRUE(temp_files(x_.path()).empty());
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

// Switches come only before the archive's name: every later argument names a file, also one
// that begins with "-".
TEST_F(Pkzip, TakesEveryArgumentAfterTheArchiveForAFile) {
  write_file(x_ / "-A.DIZ", "dash");
  write_file(x_ / "FILE_ID.DIZ", "stamp");
  const auto finished = pkzip({"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ", "-A.DIZ"});
  EXPECT_EQ(finished.status, 0) << finished.output;
  const Archive archive = read_archive(x_ / "A.ZIP");
  ASSERT_EQ(archive.entries.size(), 2U);
  EXPECT_EQ(archive.entries[1].name, "-A.DIZ");
  const auto unknown = pkzip({"-U", "X:\\A.ZIP", "-U"});
  EXPECT_EQ(unknown.status, 2) << unknown.output;
  EXPECT_NE(unknown.output.find("File not found: X:\\-U"), std::string::npos) << unknown.output;
}

TEST_F(Pkzip, FailsClearlyOnBadArgumentsAndMissingFiles) {
  write_file(x_ / "FILE_ID.DIZ", "x");
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"-U", "X:\\A.ZIP", "X:\\NONE.TXT"}, 2},
      {{"-U", "X:\\A.ZIP", "X:\\NODIR\\FILE_ID.DIZ"}, 2},
      {{"-Z", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"}, 1},
      {{"-U", "X:\\A.ZIP"}, 1},
      {{"-U", "Q:\\A.ZIP", "X:\\FILE_ID.DIZ"}, 3},
      // One archive, named by a file's name: no wildcards, no folder, no drive root.
      {{"-U", "X:\\*.ZIP", "X:\\FILE_ID.DIZ"}, 3},
      {{"-U", "X:\\A?", "X:\\FILE_ID.DIZ"}, 3},
      {{"-U", "X:\\", "X:\\FILE_ID.DIZ"}, 3},
      {{"-U", "X:", "X:\\FILE_ID.DIZ"}, 3},
      {{"-U", "X:\\SUB\\", "X:\\FILE_ID.DIZ"}, 3},
      {{"-U", "X:\\SUB.D", "X:\\FILE_ID.DIZ"}, 3},
  };
  std::filesystem::create_directory(x_ / "SUB");
  std::filesystem::create_directory(x_ / "SUB.D");
  for (const auto& [arguments, status] : cases) {
    const auto finished = pkzip(arguments);
    EXPECT_EQ(finished.status, status) << finished.output;
    EXPECT_NE(finished.output.find("PKZIP: "), std::string::npos) << finished.output;
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(x_.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"FILE_ID.DIZ", "SUB", "SUB.D"}));
}

// A large stored archive: 200 MB that do not compress, behind a FILE_ID.DIZ put first by
// another tool. Replacing an entry that is not the last rewrites the whole archive.
class PkzipInterrupted : public Pkzip {
 protected:
  void SetUp() override {
    write_file(x_ / "big.bin", random_bytes(std::size_t{200} << 20, 3));
    write_file(x_ / "first.diz", "first");
    zip_t* archive = zip_open((x_ / "BIG.ZIP").c_str(), ZIP_CREATE, nullptr);
    zip_file_add(archive, "FILE_ID.DIZ",
                 zip_source_file(archive, (x_ / "first.diz").c_str(), 0, -1), 0);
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
  // The next run on a file system like the killed run's (copies named from the start).
  void expect_next_run_cleans_up() const {
    const test_support::Finished next = test_support::run(
        QUILLET_PKZIP_TEST_EXE, {"-U", "X:\\BIG.ZIP", "X:\\FILE_ID.DIZ"},
        {.environment = {"DOSDRIVE_X=" + x_.path().string(), "QUILLET_PKZIP_NAMED_TEMP=1"},
         .file_size_limit = std::nullopt,
         .working_directory = x_.path()});
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_TRUE(temp_files(x_.path()).empty());
    EXPECT_NE(find_entry(read_archive(x_ / "BIG.ZIP"), "FILE_ID.DIZ"), nullptr);
  }
  struct stat before_ {};
  std::string tail_;
};

// The copy is written as a named file here (the test build's switch, as on a file system
// without O_TMPFILE), so that the test sees when the writing has begun.
TEST_F(PkzipInterrupted, KilledWhileWritingLeavesTheOldArchive) {
  const std::filesystem::path output = x_ / "output";
  const pid_t child = test_support::start(
      QUILLET_PKZIP_TEST_EXE, {"-U", "X:\\BIG.ZIP", "X:\\FILE_ID.DIZ"},
      {.environment = {"DOSDRIVE_X=" + x_.path().string(), "QUILLET_PKZIP_NAMED_TEMP=1"},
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
