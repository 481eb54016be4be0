// The sets of packages scripts/setup.sh installs, as it lists them: building and running
// needs no test tool, and the tests and the benchmarks get the tools they run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

using test_support::Finished;

// The names of a line of words.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> names;
  std::istringstream in(line);
  for (std::string name; in >> name;) names.push_back(name);
  return names;
}

// The packages only the tests or the benchmarks use, and those building always needs.
const std::vector<std::string> kToolPackages = words(
    "libzip-dev clang libclang-rt-14-dev libgtest-dev libgmock-dev libvterm-dev python3 tmux zip "
    "unzip "
    "p7zip-full zipcmp groff-base dpkg-dev lintian strace dialog");
const std::vector<std::string> kBuildPackages =
    words("build-essential cmake ninja-build pkg-config libncurses-dev zlib1g-dev");

Finished listed(const std::vector<std::string>& sets) {
  std::vector<std::string> arguments = {
      (std::filesystem::path(QUILLET_SOURCE_DIR) / "scripts/setup.sh").string(), "--list"};
  arguments.insert(arguments.end(), sets.begin(), sets.end());
  return test_support::run(test_support::host_program("bash"), arguments, {});
}

std::vector<std::string> packages(const std::vector<std::string>& sets) {
  const Finished list = listed(sets);
  EXPECT_EQ(list.status, 0) << list.output;
  return words(list.output);
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(SetupSets, EachHoldsWhatItRunsAndNoOtherTool) {
  struct SetCase {
    const char* sets;
    const char* tools;  // of kToolPackages, the ones the sets hold
  };
  const SetCase cases[] = {
      {"run", ""},
      {"test",
       "libzip-dev clang libclang-rt-14-dev libgtest-dev libgmock-dev libvterm-dev python3 tmux "
       "zip unzip p7zip-full zipcmp groff-base dpkg-dev lintian strace"},
      {"bench", "libzip-dev libvterm-dev zip dialog"},
      {"run bench", "libzip-dev libvterm-dev zip dialog"},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.sets);
    const std::vector<std::string> names = packages(words(c.sets));
    const std::vector<std::string> tools = words(c.tools);
    for (const std::string& name : kBuildPackages) EXPECT_TRUE(holds(names, name)) << name;
    for (const std::string& name : kToolPackages) {
      EXPECT_EQ(holds(names, name), holds(tools, name)) << name;
    }
  }
}

TEST(SetupSets, AnUnknownSetIsRefused) {
  const Finished list = listed({"tests"});
  EXPECT_NE(list.status, 0);
  EXPECT_NE(list.output.find("no set named 'tests'"), std::string::npos) << list.output;
}

}  // namespace
