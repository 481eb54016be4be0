// Which command --help names for the manual page, from where the program stands: the
// installed layout, a build folder in the source tree, a build tree elsewhere, nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/manual_page.h"
#include "support/scratch.h"

namespace {

TEST(ManualPage, IsNamedFromWhereTheProgramStands) {
  struct Case {
    std::string folder;              // below the scratch folder: the program's folder
    std::vector<std::string> pages;  // the files there are, below the scratch folder
    std::string command;             // "@" stands for the scratch folder
  };
  const std::vector<Case> cases = {
      {"usr/bin", {"usr/share/man/man1/quillet.1.gz", "usr/man/quillet.1"}, "man quillet"},
      {"src/build",
       {"src/man/quillet.1", "src/build/package/quillet.1"},
       "man -l @/src/man/quillet.1"},
      {"out", {"out/package/quillet.1"}, "man -l @/out/package/quillet.1"},
      {"it's here/build", {"it's here/man/quillet.1"}, "man -l '@/it'\\''s here/man/quillet.1'"},
      {"bin", {}, "man quillet"},
  };
  for (const Case& c : cases) {
    const test_support::ScratchFolder scratch;
    std::filesystem::create_directories(scratch / c.folder);
    for (const std::string& page : c.pages) {
      std::filesystem::create_directories((scratch / page).parent_path());
      test_support::write_file(scratch / page, ".TH QUILLET 1\n");
    }
    std::string expected = c.command;
    if (const auto at = expected.find('@'); at != std::string::npos) {
      expected.replace(at, 1, scratch.path().string());
    }
    EXPECT_EQ(app::manual_page_command(scratch / c.folder / "quillet"), expected) << c.folder;
  }
}

}  // namespace
