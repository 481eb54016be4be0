// scripts/test.sh says what it runs: a line before each stage, the sanitizer build named as
// such. The script runs in a copy of the scripts folder whose set-up and fuzzing scripts, and
// cmake and ctest along PATH, only write down how they were called.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using test_support::write_file;

// A program that appends its name and arguments to $LOG.
void recorder(const fs::path& path) {
  write_file(path, "#!/bin/sh\necho \"RUN $(basename \"$0\") $*\" >>\"$LOG\"\n");
  fs::permissions(path, fs::perms::owner_all);
}

// What a line of the log is: "==" for a stage's line, else the command it records, with
// " san" when it is about the sanitizer build.
std::string kind_of(const std::string& line) {
  if (line.starts_with("== ")) return "==";
  std::string kind = line;
  if (line.starts_with("RUN setup.sh")) kind = "setup";
  if (line.starts_with("RUN fuzz.sh")) kind = "fuzz";
  if (line.starts_with("RUN cmake -S")) kind = "configure";
  if (line.starts_with("RUN cmake --build")) kind = "build";
  if (line.starts_with("RUN ctest")) kind = "ctest";
  return kind + (line.find("build-san") != std::string::npos ? " san" : "");
}

TEST(TestScript, SaysEachStageBeforeItRuns) {
  const test_support::ScratchFolder scratch;
  const fs::path scripts = scratch / "root/scripts";
  fs::create_directories(scripts);
  fs::copy_file(fs::path(QUILLET_SOURCE_DIR) / "scripts/test.sh", scripts / "test.sh");
  recorder(scripts / "setup.sh");
  recorder(scripts / "fuzz.sh");
  fs::create_directories(scratch / "bin");
  recorder(scratch / "bin/cmake");
  recorder(scratch / "bin/ctest");
  fs::create_directories(scratch / "root/build");  // where the fuzzers' log goes

  const fs::path log = scratch / "log";
  const char* path = std::getenv("PATH");
  test_support::RunOptions options;
  options.environment = {"LOG=" + log.string(), "PATH=" + (scratch / "bin").string() + ":" +
                                                    (path ? path : "/usr/bin:/bin")};
  const test_support::Finished run = test_support::run(
      test_support::host_program("sh"),
      {"-c", "bash \"$0\" >>\"$LOG\" 2>&1", (scripts / "test.sh").string()}, options);
  ASSERT_EQ(run.status, 0) << run.output << test_support::read_file(log);

  std::vector<std::string> kinds;
  std::vector<std::string> stages;
  std::istringstream lines(test_support::read_file(log));
  for (std::string line; std::getline(lines, line);) {
    kinds.push_back(kind_of(line));
    if (kinds.back() == "==") stages.push_back(line);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"==", "setup", "==", "configure", "build",
                                             "==", "ctest", "==", "fuzz", "==", "configure san",
                                             "build san", "==", "ctest san"}))
      << test_support::read_file(log);
  ASSERT_EQ(stages.size(), 6u);
  EXPECT_NE(stages[4].find("Sanitizer"), std::string::npos) << stages[4];
  EXPECT_NE(stages[5].find("sanitizers"), std::string::npos) << stages[5];
}

}  // namespace
