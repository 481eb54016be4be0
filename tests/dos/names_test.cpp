#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "dos/folder_entries.h"
#include "dos/names.h"
#include "support/temp_drive.h"

namespace dos {
namespace {

using testing::TempDrive;
namespace fs = std::filesystem;

std::map<std::string, std::string> names_by_host(const std::vector<std::string>& hosts) {
  const std::vector<Text> names = short_names(hosts);
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < hosts.size(); ++i) out[hosts[i]] = names[i].bytes();
  return out;
}

TEST(ShortNames, ValidNamesInCapitalsOthersNumbered) {
  const auto names = names_by_host({"readme.txt",
                                    "A.ZIP",
                                    "a.zip",
                                    "A.zip",
                                    "B.Zip",
                                    "b.zip",
                                    "C.zIP",
                                    "C.Zip",
                                    "LONGFILENAME.TEXT",
                                    "longfilename.txt",
                                    "LongFileOther.doc",
                                    ".profile",
                                    "caf\xC3\xA9.txt",
                                    "two.dots.tar.gz",
                                    "with space.txt",
                                    "a+b.c",
                                    "x.",
                                    "~$1",
                                    "NAME~1",
                                    "name~1.x"});
  const std::map<std::string, std::string> expected = {
      {"readme.txt", "README.TXT"},
      {"A.ZIP", "A.ZIP"},    // capitals sort first and keep the name
      {"A.zip", "A~1.ZIP"},  // differs only in case
      {"a.zip", "A~2.ZIP"},
      {"b.zip", "B.ZIP"},  // small letters come before other spellings
      {"B.Zip", "B~1.ZIP"},
      {"C.Zip", "C.ZIP"},  // then the first in byte order
      {"C.zIP", "C~1.ZIP"},
      {"LONGFILENAME.TEXT", "LONGFI~1.TEX"},
      {"LongFileOther.doc", "LONGFI~1.DOC"},
      {"longfilename.txt", "LONGFI~1.TXT"},
      {".profile", "PROFIL~1"},
      {"caf\xC3\xA9.txt", "CAF_~1.TXT"},
      {"two.dots.tar.gz", "TWODOT~1.GZ"},
      {"with space.txt", "WITHSP~1.TXT"},
      {"a+b.c", "A_B~1.C"},
      {"x.", "X~1"},
      {"~$1", "~$1"},
      {"NAME~1", "NAME~1"},  // a real host name that looks generated keeps it
      {"name~1.x", "NAME~1.X"},
  };
  EXPECT_EQ(names, expected);
}

TEST(ShortNames, SameContentGivesSameNamesInAnyOrder) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 30; ++i) hosts.push_back("a long name " + std::to_string(i) + ".text");
  const auto forward = names_by_host(hosts);
  std::reverse(hosts.begin(), hosts.end());
  EXPECT_EQ(names_by_host(hosts), forward);
  // Numbers past 9 shorten the base so that the name stays within 8 characters.
  EXPECT_EQ(forward.at("a long name 0.text"), "ALONGN~1.TEX");
  std::set<std::string> distinct;
  for (const auto& [host, name] : forward) {
    distinct.insert(name);
    EXPECT_LE(name.find('.'), 8u) << name;
  }
  EXPECT_EQ(distinct.size(), hosts.size());
  EXPECT_EQ(forward.at("a long name 9.text"), "ALONG~30.TEX");
}

TEST(FolderListing, AttributesAndKinds) {
  TempDrive temp;
  temp.file("plain.txt");
  temp.file(".hidden");
  temp.folder("Sub Folder");
  const auto locked = temp.file("locked.txt");
  ::chmod(locked.c_str(), 0444);
  ASSERT_EQ(::symlink("plain.txt", (temp.root() / "link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (temp.root() / "dangling").c_str()), 0);
  ::mkfifo((temp.root() / "pipe").c_str(), 0644);

  std::map<std::string, Entry> by_dos;
  for (Entry& e : list_folder(temp.root())) by_dos[e.dos_name.bytes()] = e;
  ASSERT_EQ(by_dos.size(), 6u);  // no ".", "..", dangling link
  EXPECT_EQ(by_dos.at("PLAIN.TXT").kind, EntryKind::kFile);
  EXPECT_FALSE(by_dos.at("PLAIN.TXT").hidden);
  EXPECT_TRUE(by_dos.at("HIDDEN~1").hidden);
  EXPECT_EQ(by_dos.at("SUBFOL~1").kind, EntryKind::kFolder);
  EXPECT_EQ(by_dos.at("LINK.TXT").kind, EntryKind::kFile);
  EXPECT_EQ(by_dos.at("PIPE").kind, EntryKind::kSystem);
  EXPECT_EQ(by_dos.at("LOCKED.TXT").read_only, ::geteuid() != 0);
  EXPECT_FALSE(by_dos.at("PLAIN.TXT").read_only);
}

// A folder far larger than the others here: its names, of every length, many sharing
// their first bytes or standing at the start of others, some beyond ASCII, come out in byte
// order with the names the rule gives them.
TEST(FolderListing, LargeFolderInByteOrderWithTheRulesNames) {
  struct Shape {
    std::string before;
    std::string after;
  };
  const std::vector<Shape> shapes = {{"", ".zip"},         {"ab", ""},
                                     {"ab", "~"},          {"shared head ", std::string(150, 'x')},
                                     {"Shared Head ", ""}, {"\xc3\xa9t\xc3\xa9 ", ".ZIP"}};
  TempDrive temp;
  std::vector<std::string> hosts;
  for (const Shape& shape : shapes) {
    for (int i = 0; i < 1500; ++i) hosts.push_back(shape.before + std::to_string(i) + shape.after);
  }
  for (const std::string& host : hosts) temp.file(host);
  std::sort(hosts.begin(), hosts.end());
  const std::vector<Text> names = short_names(hosts);

  const std::vector<Entry> listing = list_folder(temp.root(), Detail::kTypes);
  ASSERT_EQ(listing.size(), hosts.size());
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    ASSERT_EQ(listing[i].host_name, hosts[i]) << i;
    ASSERT_EQ(listing[i].dos_name, names[i]) << hosts[i];
  }
}

// The look-up that never reads the folder finds a name by its capitals or its small
// letters only, and gives the same entry as the full look-up whenever it finds one.
TEST(FolderListing, PlainSpellingsAreFoundWithoutTheFolder) {
  TempDrive temp;
  for (const char* name : {"A.ZIP", "a.zip", "b.zip", "C.Zip", "Long Archive.zip"}) temp.file(name);
  const std::tuple<const char*, const char*> cases[] = {
      {"A.ZIP", "A.ZIP"},   {"B.ZIP", "b.zip"}, {"C.ZIP", ""},
      {"LONGAR~1.ZIP", ""}, {"D.ZIP", ""},      {"a.zip", ""},
  };
  for (const auto& [dos_name, host_name] : cases) {
    const std::optional<Entry> found = find_plain_spelling(temp.root(), dos_name);
    EXPECT_EQ(found ? found->host_name : "", host_name) << dos_name;
    if (found) {
      EXPECT_EQ(find_dos_name(temp.root(), dos_name)->host_name, host_name) << dos_name;
    }
  }
  EXPECT_EQ(find_dos_name(temp.root(), "C.ZIP")->host_name, "C.Zip");
}

TEST(FolderListing, LooksUpDosNames) {
  TempDrive temp;
  temp.file("a.zip");
  temp.file("B.ZIP");
  temp.file("Long Archive Name.zip");
  EXPECT_EQ(find_dos_name(temp.root(), "A.ZIP")->host_name, "a.zip");
  EXPECT_EQ(find_dos_name(temp.root(), "B.ZIP")->host_name, "B.ZIP");
  EXPECT_EQ(find_dos_name(temp.root(), "LONGAR~1.ZIP")->host_name, "Long Archive Name.zip");
  EXPECT_FALSE(find_dos_name(temp.root(), "C.ZIP"));
  EXPECT_FALSE(find_dos_name(temp.root() / "missing", "A.ZIP"));
  EXPECT_EQ(dos_name_of(temp.root(), "Long Archive Name.zip"), Text("LONGAR~1.ZIP"));
  EXPECT_EQ(dos_name_of(temp.root(), "nothing"), Text());
}

// A look-up by name must give exactly what the full listing gives, for every name of a
// folder whose spellings clash in every way the naming rule knows.
TEST(FolderListing, LookUpAgreesWithTheListing) {
  TempDrive temp;
  for (const char* name : {"a.zip", "A.Zip", "b.zip", "ab~1.zip", "Long Archive.zip",
                           "longar~1.zip", "Sub", "plain"}) {
    temp.file(name);
  }
  temp.folder("sub");
  // Dangling links take no name, neither capitals nor a number.
  ASSERT_EQ(::symlink("missing", (temp.root() / "C.ZIP").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (temp.root() / "Long Archive 0.zip").c_str()), 0);
  temp.file("c.zip");
  ASSERT_EQ(::symlink("b.zip", (temp.root() / "D.ZIP").c_str()), 0);
  const auto locked = temp.file("locked.txt");
  ::chmod(locked.c_str(), 0444);

  const FolderNames names(temp.root());
  const std::vector<Entry> listing = list_folder(temp.root());
  ASSERT_EQ(listing.size(), 12u);
  for (const Entry& listed : listing) {
    SCOPED_TRACE(listed.dos_name.bytes());
    for (const std::optional<Entry>& found :
         {names.find(listed.dos_name.view()), find_dos_name(temp.root(), listed.dos_name.view())}) {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->host_name, listed.host_name);
      EXPECT_EQ(found->kind, listed.kind);
      EXPECT_EQ(found->read_only, listed.read_only);
    }
  }
  for (const char* absent : {"E.ZIP", "LONGAR~3.ZIP", "a.zip", ""}) {
    EXPECT_FALSE(names.find(absent)) << absent;
  }
  EXPECT_FALSE(FolderNames(temp.root() / "missing").find("A.ZIP"));
}

// The look-ups rank only the names that compete for one shape, and keep the names they find
// exact: they must still give what the whole rule gives where shapes meet, as numbers grow
// past 9 and 99 and shorten the base that other shapes keep (a shape that sorts first takes
// the shorter names before the others), beside valid names that look generated; once with
// dangling links among them, once without (where the names found are kept and reused).
class ShapesMeet : public ::testing::TestWithParam<bool> {};

TEST_P(ShapesMeet, LookUpAgreesWithTheListing) {
  const bool with_links = GetParam();
  TempDrive temp;
  const struct {
    const char* head;
    int count;
    const char* tail;
  } shapes[] = {{"ablona ", 15, ".zip"}, {"ablong ", 260, ".zip"}, {"ablonx ", 15, ".zip"},
                {"ablonz", 12, ".ZIP"},  {"ab ", 12, ".zip"},      {"ablong ", 11, ".zi"},
                {".ablong", 3, ""}};
  for (const auto& shape : shapes) {
    for (int i = 0; i < shape.count; ++i) {
      temp.file(shape.head + std::to_string(i) + shape.tail);
    }
  }
  for (const char* name :
       {"ABLON~12.ZIP", "ablon~13.zip", "ABLON~13.ZIP", "AB~3.ZIP", "ablong~1.zip"}) {
    temp.file(name);
  }
  if (with_links) {
    ASSERT_EQ(::symlink("missing", (temp.root() / "ablong 7.zip.x").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (temp.root() / "ABLON~14.ZIP").c_str()), 0);
    fs::remove(temp.root() / "ablong 50.zip");
    ASSERT_EQ(::symlink("missing", (temp.root() / "ablong 50.zip").c_str()), 0);
  }

  const FolderNames names(temp.root());
  const std::vector<Entry> listing = list_folder(temp.root(), Detail::kTypes);
  ASSERT_GT(listing.size(), kWatchedFrom);
  for (const Entry& listed : listing) {
    SCOPED_TRACE(listed.host_name);
    const std::optional<Entry> found = names.find(listed.dos_name.view());
    ASSERT_TRUE(found) << listed.dos_name.bytes();
    EXPECT_EQ(found->host_name, listed.host_name);
    EXPECT_EQ(names.dos_name_of(listed.host_name), listed.dos_name);
    EXPECT_EQ(dos_name_of(temp.root(), listed.host_name), listed.dos_name);
    if (!is_dos_name(listed.host_name)) {
      const std::optional<Entry> typed = find_typed_name(temp.root(), listed.host_name);
      ASSERT_TRUE(typed);
      EXPECT_EQ(typed->dos_name, listed.dos_name);
    }
  }
  if (with_links) {
    EXPECT_EQ(names.dos_name_of("ablong 50.zip"), Text());  // a dangling link
  }
}

INSTANTIATE_TEST_SUITE_P(LinksOrNone, ShapesMeet, ::testing::Bool());

// A folder looked up again and again is watched, not read again: its look-ups must follow
// every change made to it in between, as a fresh listing does.
TEST(FolderListing, RepeatedLookUpsFollowEveryChange) {
  TempDrive temp;
  for (int i = 1; i <= 4; ++i) temp.file("Report " + std::to_string(i) + ".txt");
  for (std::size_t i = 0; i < kWatchedFrom; ++i)
    temp.file("filler " + std::to_string(i));  // watched
  const auto agrees = [&](const std::string& step) {
    SCOPED_TRACE(step);
    const FolderNames names(temp.root());
    for (const Entry& listed : list_folder(temp.root())) {
      const std::optional<Entry> found = names.find(listed.dos_name.view());
      ASSERT_TRUE(found) << listed.dos_name.bytes();
      EXPECT_EQ(found->host_name, listed.host_name);
      EXPECT_EQ(found->kind, listed.kind);
      EXPECT_EQ(names.dos_name_of(listed.host_name), listed.dos_name);
    }
  };
  const fs::path& root = temp.root();
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"first", [] {}},
      {"again, now watched", [] {}},
      {"a name that takes the first number", [&] { temp.file("Report 0.txt"); }},
      {"a name removed", [&] { fs::remove(root / "Report 2.txt"); }},
      {"a name renamed", [&] { fs::rename(root / "Report 3.txt", root / "Report 9.txt"); }},
      {"a file replaced by a folder",
       [&] {
         fs::remove(root / "Report 4.txt");
         fs::create_directory(root / "Report 4.txt");
       }},
      {"a dangling link",
       [&] { ASSERT_EQ(::symlink("missing", (root / "Report 00.txt").c_str()), 0); }},
      {"created and removed again",
       [&] {
         temp.file("Report 5.txt");
         fs::remove(root / "Report 5.txt");
       }},
  };
  for (const auto& [step, change] : steps) {
    change();
    agrees(step);
  }
  EXPECT_EQ(FolderNames(root).dos_name_of("Report 9.txt"), Text("REPORT~4.TXT"));
  EXPECT_FALSE(FolderNames(root).find("REPORT~5.TXT"));
}

}  // namespace
}  // namespace dos
