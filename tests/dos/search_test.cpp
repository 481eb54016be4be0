/*
 * Checks wildcard matching, and the searches and listings built on it, against a temporary drive
 * with one folder of mixed entries. A search starts with a first match and is continued until an
 * empty name ends it; FileSearch holds its own position, while first_match and next_match share
 * one. Searches pass over hidden entries, folders and pipes, which list_directory does show.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include "all_matches.h"
#include "dos/files.h"
#include "dos/pattern.h"
#include "dos/search.h"
#include "support/temp_drive.h"

namespace dos {
namespace {

using testing::error_of;
using testing::TempDrive;

TEST(Pattern, DosWildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // Base and extension are matched apart, so "*" alone wants an empty extension and refuses A.ZIP.
  // A "?" may also stand for no character at the end of a field: A?.ZIP takes A.ZIP and AB.ZIP,
  // but not ABC.ZIP.
  const Case cases[] = {
      {"*.*", "A.ZIP", true},        {"*.*", "README", true},      {"*", "README", true},
      {"*", "A.ZIP", false},         {"*.ZIP", "a.zip", true},     {"A?.ZIP", "A.ZIP", true},
      {"A?.ZIP", "AB.ZIP", true},    {"A?.ZIP", "ABC.ZIP", false}, {"A*.Z*", "ABC.ZOO", true},
      {"A*B.ZIP", "AXYZ.ZIP", true},  // the "*" ends the field: "B" is never looked at
      {"*.", "README", true},        {"*.", "A.ZIP", false},       {"????????.???", "X.Y", true},
      {"A.Z", "A.ZIP", false},       {"ABC", "ABC", true},         {"ABC", "ABCD", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches_pattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

class Search : public ::testing::Test {
 protected:
  // The current directory is home, which is why a blank specification and a bare "C:" find X.TXT.
  Search() : temp_("home") {
    temp_.file("arc/b.zip");
    temp_.file("arc/A.ZIP");
    temp_.file("arc/.h.zip");
    temp_.folder("arc/d.zip");
    temp_.file("arc/notes.txt");
    temp_.file("arc/Long Archive.zip");
    temp_.file("home/x.txt");
    // Would be found by \downloads\*.zip if the ninth letter were dropped instead of becoming an
    // extension.
    temp_.file("download/c.zip");
    // Read-only files must still be found, unlike the pipe made next.
    const auto locked = temp_.file("arc/ro.zip");
    ::chmod(locked.c_str(), 0444);
    ::mkfifo((temp_.root() / "arc/pipe.zip").c_str(), 0644);
  }

  static std::vector<std::string> all(const std::string& specification) {
    return testing::all_matches(specification);
  }

  TempDrive temp_;
};

using Names = std::vector<std::string>;

TEST_F(Search, FindsPlainFilesOnly) {
  // The order is that of the host names' bytes, capitals before small letters: "Long Archive.zip"
  // comes before "b.zip", though LONGAR~1.ZIP sorts after B.ZIP.
  EXPECT_EQ(all("C:\\ARC\\*.ZIP"), (Names{"A.ZIP", "LONGAR~1.ZIP", "B.ZIP", "RO.ZIP"}));
  EXPECT_EQ(all("c:\\arc\\*.zip"), all("C:\\ARC\\*.ZIP"));
  EXPECT_EQ(all("C:\\ARC\\*.ZIP "), all("C:\\ARC\\*.ZIP"));
  // No name after the backslash means every plain file, whatever its extension.
  EXPECT_EQ(all("C:\\ARC\\"), (Names{"A.ZIP", "LONGAR~1.ZIP", "B.ZIP", "NOTES.TXT", "RO.ZIP"}));
  EXPECT_EQ(all("/arc/?.zip"), (Names{"A.ZIP", "B.ZIP"}));
  EXPECT_EQ(all("C:\\ARC"), Names{});  // a folder never matches
  EXPECT_EQ(all("   "), Names{"X.TXT"});
  EXPECT_EQ(all("C:"), Names{"X.TXT"});
  EXPECT_EQ(all("\\downloads\\*.zip"), Names{});  // looks in C:\DOWNLOAD.S
  EXPECT_EQ(all("\\missing\\*.zip"), Names{});
  EXPECT_EQ(all("C:\\ARC\\*.EXE"), Names{});
}

// Each match carries the identity of the file its name leads to, a link's that of its
// file, also where a link comes first and the folder's numbers serve the rest.
TEST_F(Search, EachMatchCarriesItsFilesIdentity) {
  const auto target = temp_.file("elsewhere/target.dat");
  // "0" sorts before letters, so the link is the first match; its target lies outside the folder,
  // so the folder's own entries cannot supply the identity.
  ASSERT_EQ(::symlink(target.c_str(), (temp_.root() / "arc/0link.zip").c_str()), 0);
  FileSearch search;
  std::size_t checked = 0;
  for (Text name = search.first(Text("C:\\ARC\\*.ZIP")); !name.empty(); name = search.next()) {
    SCOPED_TRACE(name.bytes());
    const Text full = Text("C:\\ARC\\") + name;
    EXPECT_EQ(search.identity(), *file_identity(full));
    ++checked;
  }
  // Keeps the test from passing on an empty search, and makes sure that matches after the link
  // were compared too.
  EXPECT_GT(checked, 2U);
}

TEST_F(Search, RefusalsRaise) {
  FileSearch search;
  EXPECT_EQ(error_of([&] { search.first(" C:\\ARC\\*.ZIP"); }), 64);
  EXPECT_EQ(error_of([&] { search.first("C:\\ARC\\*.Z|P"); }), 64);
  // An unknown drive raises, whereas a missing folder on a known drive merely gives no match.
  EXPECT_EQ(error_of([&] { search.first("Q:\\*.*"); }), 68);
}

TEST_F(Search, EachFirstMatchReplacesTheSearch) {
  EXPECT_EQ(first_match("C:\\ARC\\?.ZIP"), Text("A.ZIP"));
  EXPECT_EQ(first_match("C:\\ARC\\*.TXT"), Text("NOTES.TXT"));
  // The second search has a single match; B.ZIP here would mean that the first one was still
  // running.
  EXPECT_EQ(next_match(), Text());
  EXPECT_EQ(next_match(), Text());
}

TEST_F(Search, ListsAFolderWithAttributes) {
  std::vector<std::string> names;
  for (const Entry& e : list_directory("C:\\ARC")) {
    names.push_back(e.dos_name.bytes() + (e.kind == EntryKind::kFolder ? "/" : "") +
                    (e.hidden ? "h" : ""));
  }
  // The first two literals join into "H~1.ZIPh", the hidden file with its mark; it leads because
  // "." sorts before letters.
  EXPECT_EQ(names,
            (Names{"H~1.ZIP"
                   "h",
                   "A.ZIP", "LONGAR~1.ZIP", "B.ZIP", "D.ZIP/", "NOTES.TXT", "PIPE.ZIP", "RO.ZIP"}));
  EXPECT_EQ(error_of([] { list_directory("C:\\NOPE"); }), 76);
  EXPECT_EQ(error_of([] { list_directory("C:\\ARC\\NOTES.TXT"); }), 76);
}

}  // namespace
}  // namespace dos
