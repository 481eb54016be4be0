// Files put in that are larger than the archiver keeps in memory: they are read in pieces on
// both routes, stored or deflated as fits them, and a file that changes between the first read
// and the write leaves the archive as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tools/pkzip/entry_data.h"
#include "tools/pkzip_fixture.h"

namespace {

using namespace pkzip_testing;

constexpr std::size_t kLargeSize = 3 * pkzip::kKeptDataSize + 12345;

// Text that deflates well, of count bytes.
std::string text_of(std::size_t count) {
  std::string text;
  while (text.size() < count) text += "line " + std::to_string(text.size() % 9973) + " of words\n";
  text.resize(count);
  return text;
}

enum class Route { kInPlace, kWhole };

class PkzipLargeFiles : public Pkzip {
 protected:
  std::filesystem::path archive() const { return x_ / "A.ZIP"; }

  // An archive that the update of FILE_ID.DIZ takes by the route: data.bin alone (the new
  // entry goes after it, in place), or an old FILE_ID.DIZ in front of data.bin (rewritten).
  void make_for(Route route) {
    std::filesystem::remove(archive());
    write_file(x_ / "data.bin", random_bytes(300000, 5));
    write_file(x_ / "FILE_ID.DIZ", "old");
    if (route == Route::kInPlace) {
      make_archive("A.ZIP", {"data.bin"});
    } else {
      make_archive("A.ZIP", {"FILE_ID.DIZ", "data.bin"});
    }
  }
  // What unzip gives for FILE_ID.DIZ.
  std::string unzipped() const {
    return test_support::run("/usr/bin/unzip", {"-p", archive().string(), "FILE_ID.DIZ"}, {})
        .output;
  }
};

TEST_F(PkzipLargeFiles, ALargeFileIsStoredOrDeflatedWholeOnBothRoutes) {
  const std::pair<const char*, std::string> contents[] = {
      {"random bytes, stored", random_bytes(kLargeSize, 9)},
      {"text, deflated", text_of(kLargeSize)},
  };
  for (const Route route : {Route::kInPlace, Route::kWhole}) {
    for (const auto& [label, content] : contents) {
      SCOPED_TRACE(std::string(label) + (route == Route::kInPlace ? ", in place" : ", whole"));
      make_for(route);
      const ino_t before = status_of(archive()).st_ino;
      write_file(x_ / "FILE_ID.DIZ", content);
      const auto finished = pkzip({"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"});
      ASSERT_EQ(finished.status, 0) << finished.output;
      EXPECT_EQ(status_of(archive()).st_ino == before, route == Route::kInPlace);
      const Archive after = read_archive(archive());
      const Entry* diz = find_entry(after, "FILE_ID.DIZ");
      ASSERT_NE(diz, nullptr);
      EXPECT_EQ(diz->size, content.size());
      EXPECT_EQ(diz->raw.size() < content.size() / 2, std::string(label).ends_with("deflated"));
      EXPECT_TRUE(unzipped() == content);
      expect_valid(archive());
    }
  }
}

// Files put in by one run are kept from their first read up to a limit in all, and read again
// past it: each entry has its own file's data.
TEST_F(PkzipLargeFiles, FilesPutInTogetherEachGetTheirOwnData) {
  make_for(Route::kWhole);
  const std::size_t size = pkzip::kKeptDataSize * 2 / 3;
  const std::vector<std::pair<std::string, std::string>> files{
      {"FILE_ID.DIZ", text_of(size)}, {"TWO.BIN", random_bytes(size, 3)}, {"THREE.TXT", "small"}};
  std::vector<std::string> arguments{"-U", "X:\\A.ZIP"};
  for (const auto& [name, content] : files) {
    write_file(x_ / name, content);
    arguments.push_back("X:\\" + name);
  }
  const auto finished = pkzip(arguments);
  ASSERT_EQ(finished.status, 0) << finished.output;
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(test_support::run("/usr/bin/unzip", {"-p", archive().string(), name}, {}).output ==
                content);
  }
  expect_valid(archive());
}

// The file is changed while the run is stopped after the first read, before its data is
// written: in place the undo record is then on disk, on the whole route the kept entries are
// copied.
TEST_F(PkzipLargeFiles, AFileChangedBetweenItsReadsLeavesTheArchiveAsItWas) {
  const std::pair<Route, pkzip::WriteStep> cases[] = {
      {Route::kInPlace, pkzip::WriteStep::kUndoSynced},
      {Route::kWhole, pkzip::WriteStep::kCopyEntries},
  };
  for (const auto& [route, step] : cases) {
    SCOPED_TRACE(route == Route::kInPlace ? "in place" : "whole");
    make_for(route);
    const std::string before = read_file(archive());
    write_file(x_ / "FILE_ID.DIZ", text_of(kLargeSize));
    const pid_t child =
        test_support::start(QUILLET_PKZIP_TEST_EXE, {"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"},
                            {.environment = {after_step("QUILLET_PKZIP_STOP_AFTER_STEP", step),
                                             "DOSDRIVE_X=" + x_.path().string()},
                             .file_size_limit = std::nullopt,
                             .working_directory = x_.path()},
                            x_ / "output");
    int stopped = 0;
    ASSERT_EQ(waitpid(child, &stopped, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(stopped));
    // Another program writes the file in place: same size, other bytes.
    std::string changed = text_of(kLargeSize);
    changed[kLargeSize / 2] = '#';
    write_file(x_ / "FILE_ID.DIZ", changed);
    kill(child, SIGCONT);
    EXPECT_EQ(test_support::wait_status(child), 2);
    const std::string output = read_file(x_ / "output");
    std::filesystem::remove(x_ / "output");
    EXPECT_NE(output.find("X:\\FILE_ID.DIZ changed while it was being read"), std::string::npos)
        << output;
    EXPECT_TRUE(read_file(archive()) == before);
    EXPECT_TRUE(temp_files(x_.path()).empty());
  }
}

// A file of 4 GB or more does not fit the entry's size fields: it is refused before anything
// is written, not stored with its size cut short.
TEST_F(PkzipLargeFiles, AFileOfFourGigabytesIsRefused) {
  make_for(Route::kInPlace);
  const std::string before = read_file(archive());
  ASSERT_EQ(truncate((x_ / "FILE_ID.DIZ").c_str(), off_t{1} << 32), 0);
  const auto finished = pkzip({"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"});
  EXPECT_EQ(finished.status, 3) << finished.output;
  EXPECT_NE(finished.output.find("X:\\FILE_ID.DIZ is 4 GB or larger"), std::string::npos)
      << finished.output;
  EXPECT_TRUE(read_file(archive()) == before);
}

}  // namespace
