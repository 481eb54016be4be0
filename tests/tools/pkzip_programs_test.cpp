// PKZIP.EXE takes both routes itself. Every line must come out exactly once, on either route:
// on a terminal and into a file, with more lines than one buffer holds, and when the in-place
// update fails because its undo record cannot be written. Both ways of copying make the same
// archive. The Z: folder holds the two DOS programs alone, and no libzip is linked into either.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/pkzip_fixture.h"

namespace {

using namespace pkzip_testing;

std::vector<std::string> lines_of(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

struct LinesCase {
  const char* label;
  std::vector<std::string> archived;  // what A.ZIP holds, in this order
  std::vector<std::string> files;     // what the run puts in
  std::optional<off_t> file_size_limit;
  const char* last_decided;  // the last line of the plan
};

class PkzipLines : public Pkzip {
 protected:
  void make_files(const std::vector<std::string>& names) const {
    for (const std::string& name : names) write_file(x_ / name, "text of " + name);
  }
  void remake(const LinesCase& c) {
    std::filesystem::remove(x_ / "A.ZIP");
    write_file(x_ / "data.bin", random_bytes(2000, 3));
    make_archive("A.ZIP", c.archived);
  }
};

std::vector<std::string> many_files() {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("F" + std::to_string(1000 + i) + ".TXT");
  return names;
}

TEST_F(PkzipLines, PrintsEachLineOnce) {
  const std::vector<std::string> many = many_files();
  const std::vector<LinesCase> cases = {
      {"two files to add", {"data.bin"}, {"C.TXT", "D.TXT"}, std::nullopt, "  Adding: D.TXT"},
      {"the held copy is not the last entry",
       {"FILE_ID.DIZ", "data.bin"},
       {"FILE_ID.DIZ"},
       std::nullopt,
       "  Updating: FILE_ID.DIZ"},
      {"more lines than a buffer holds", {"data.bin"}, many, std::nullopt, "  Adding: F1299.TXT"},
      {"the undo record cannot be written", {"data.bin"}, {"G.TXT"}, off_t{100}, "  Adding: G.TXT"},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.label);
    make_files(c.files);
    write_file(x_ / "FILE_ID.DIZ", "old description");
    std::vector<std::string> arguments{"-A", "X:\\A.ZIP"};
    for (const std::string& name : c.files) arguments.push_back("X:\\" + name);
    const test_support::RunOptions options{.environment = {"DOSDRIVE_X=" + x_.path().string()},
                                           .file_size_limit = c.file_size_limit,
                                           .working_directory = x_.path()};
    for (const bool terminal : {false, true}) {
      SCOPED_TRACE(terminal ? "on a terminal" : "into a file");
      remake(c);
      write_file(x_ / "FILE_ID.DIZ", "new description, longer than the old one");
      const test_support::Finished run =
          terminal ? test_support::run_on_terminal(QUILLET_PKZIP_EXE, arguments, options)
                   : test_support::run(QUILLET_PKZIP_EXE, arguments, options);
      EXPECT_EQ(run.status != 0, c.file_size_limit.has_value()) << run.output;
      std::map<std::string, int> seen;
      for (const std::string& line : lines_of(run.output)) ++seen[line];
      for (const auto& [line, count] : seen) EXPECT_EQ(count, 1) << line << "\n" << run.output;
      EXPECT_EQ(lines_of(run.output).front().rfind("PKZIP  DOS archive utility", 0), 0U);
      EXPECT_EQ(seen.count("Updating ZIP: X:\\A.ZIP"), 1U) << run.output;
      EXPECT_EQ(seen.count(c.last_decided), 1U) << run.output;
    }
  }
}

// The whole route copies kept entries by copy_file_range where the file system copies by
// itself, and by read and write elsewhere: both make the same archive, byte for byte.
TEST_F(PkzipLines, BothWaysOfCopyingMakeTheSameArchive) {
  write_file(x_ / "data.bin", random_bytes(3 << 20, 4));
  write_file(x_ / "FILE_ID.DIZ", "old description");
  make_archive("A.ZIP", {"FILE_ID.DIZ", "data.bin"});
  std::filesystem::copy_file(x_ / "A.ZIP", x_ / "B.ZIP");
  write_file(x_ / "FILE_ID.DIZ", "new description");
  set_mtime(x_ / "FILE_ID.DIZ", kHeldTime + 60);
  const auto run = [&](const char* program, const char* archive, std::vector<std::string> env) {
    env.push_back("DOSDRIVE_X=" + x_.path().string());
    return test_support::run(
        program, {"-U", archive, "X:\\FILE_ID.DIZ"},
        {.environment = env, .file_size_limit = std::nullopt, .working_directory = x_.path()});
  };
  EXPECT_EQ(run(QUILLET_PKZIP_EXE, "X:\\A.ZIP", {}).status, 0);
  EXPECT_EQ(run(QUILLET_PKZIP_TEST_EXE, "X:\\B.ZIP", {"QUILLET_PKZIP_COPY_RANGES=1"}).status, 0);
  EXPECT_TRUE(read_file(x_ / "A.ZIP") == read_file(x_ / "B.ZIP"));
  expect_valid(x_ / "B.ZIP");
}

TEST(PkzipPrograms, TheZFolderHoldsTwoProgramsWithoutLibzip) {
  const std::filesystem::path pkzip = QUILLET_PKZIP_EXE;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(pkzip.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"COMMAND.COM", "PKZIP.EXE"}));
  for (const std::string& name : names) {
    const test_support::Finished listed =
        test_support::run("/usr/bin/nm", {(pkzip.parent_path() / name).string()}, {});
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(listed.output.find(" zip_"), std::string::npos) << name;
    const test_support::Finished needed =
        test_support::run("/usr/bin/readelf", {"-d", (pkzip.parent_path() / name).string()}, {});
    EXPECT_EQ(needed.output.find("libzip"), std::string::npos) << name << "\n" << needed.output;
  }
}

}  // namespace
