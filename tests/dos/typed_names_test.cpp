// Names as users type them: typed long names and patterns against host names, and what the
// DOS layer makes of them at every level of a path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "all_matches.h"
#include "dos/dos_spelling.h"
#include "dos/names.h"
#include "dos/path.h"
#include "dos/search.h"
#include "dos/typed_names.h"
#include "support/temp_drive.h"

namespace dos {
namespace {

using testing::TempDrive;

// Typed texts are in code page 437: 0x82 is e acute, 0x90 its capital, 0x81 u diaeresis,
// 0x8B i diaeresis. Host names are UTF-8.
TEST(TypedNames, AgainstHostNames) {
  enum class As { kName, kPattern };
  struct Case {
    const char* host_name;
    const char* typed;
    As as;
    bool match;
  };
  const Case cases[] = {
      {"descriptions.txt", "descriptions.txt", As::kName, true},
      {"descriptions.txt", "DESCRIPTIONS.TXT", As::kName, true},
      {"descriptions.txt", "DESCRI~1.TXT", As::kName, false},
      {"My Archives 2024", "my archives 2024", As::kName, true},  // blanks belong to the name
      {"My Archives 2024", "MyArchives 2024", As::kName, false},
      {"My Archives 2024", "My Archives 2024 ", As::kName, false},
      {"report.2024.final.zip", "REPORT.2024.FINAL.ZIP", As::kName, true},
      {"report.2024.final.zip", "report.2024.final", As::kName, false},
      {"caf\xC3\xA9.txt", "CAF\x90.TXT", As::kName, true},  // accented capitals too
      {"caf\xC3\xA9.txt", "caf\x82.txt", As::kName, true},
      {"caf\xC3\xA9.txt", "CAFE.TXT", As::kName, false},  // an accent is no other letter
      {"\xC3\x9C"
       "ber.txt",
       "\x81"
       "ber.txt",
       As::kName, true},
      {"na\xC3\xAF"
       "ve.doc",
       "NA\x8B"
       "VE.DOC",
       As::kName, true},
      {"\xFF bad.txt", "_ bad.txt", As::kName, false},  // a stray byte equals nothing typed
      {"Holiday 2024.zip", "Holiday*.zip", As::kPattern, true},
      {"holiday 2024.ZIP", "HOLIDAY*.ZIP", As::kPattern, true},
      {"Holiday 2024.zip", "Holiday?2024.zip", As::kPattern, true},
      {"Holiday 2024.zip", "Holiday?.zip", As::kPattern, false},  // "?" is one character
      {"Holiday 2024.zip", "*2024*", As::kPattern, true},
      {"Holiday.zip.bak", "Holiday*.zip", As::kPattern, false},
      {"archive.tar.gz", "*.gz", As::kPattern, true},
      {"archive.tar.gz", "*.tar", As::kPattern, false},
      {"a.b.c", "*.b.*", As::kPattern, true},
      {"README", "*.*", As::kPattern, true},  // every name, with a dot or without
      {"caf\xC3\xA9 au lait.txt", "CAF\x90*", As::kPattern, true},
      {"\xFF bad.txt", "? bad.txt", As::kPattern, true},
  };
  for (const Case& c : cases) {
    const bool got = c.as == As::kName ? typed_name_equals(c.typed, c.host_name)
                                       : TypedPattern(c.typed).matches(c.host_name);
    EXPECT_EQ(got, c.match) << c.typed << " against " << c.host_name;
  }
}

TEST(TypedNames, OnlyNamesThatAreNoDosNamesGoByHostNames) {
  for (const char* typed : {"descriptions.txt", "My File", "a.b.c", "caf\x82.txt", ".profile"}) {
    EXPECT_TRUE(names_by_host_name(typed)) << typed;
  }
  for (const char* typed : {"README.TXT", "readme.txt", "Holiday*.zip", " lead", ".", "..", ""}) {
    EXPECT_FALSE(names_by_host_name(typed)) << typed;
  }
}

// A folder of long names, looked up as they are typed.
class TypedLookUp : public ::testing::Test {
 protected:
  TypedLookUp() {
    for (const char* name :
         {"Holiday 2024.zip", "Holiday 2025.zip", "holidays.zip", "descriptions.txt",
          "caf\xC3\xA9.txt", "Report.TXT long", "report.txt long"}) {
      temp_.file(std::string("My Archives 2024/") + name);
    }
    temp_.file("My Archives 2024/Sub Folder/deep file.txt", "deep");
  }

  static std::vector<std::string> all(const std::string& specification) {
    return testing::all_matches(specification);
  }

  TempDrive temp_;
};

TEST_F(TypedLookUp, FindsTheEntryOfATypedName) {
  struct Case {
    const char* typed;
    const char* host_name;  // "" when nothing is found
    const char* dos_name;
  };
  const Case cases[] = {
      {"descriptions.txt", "descriptions.txt", "DESCRI~1.TXT"},
      {"HOLIDAY 2025.ZIP", "Holiday 2025.zip", "HOLIDA~2.ZIP"},
      {"CAF\x90.TXT", "caf\xC3\xA9.txt", "CAF_~1.TXT"},
      {"report.txt long", "report.txt long", "REPORT~2.TXT"},  // spelt exactly as typed
      {"REPORT.TXT LONG", "Report.TXT long", "REPORT~1.TXT"},  // else the first in byte order
      {"nothing here.txt", "", ""},
  };
  const auto folder = temp_.root() / "My Archives 2024";
  for (const Case& c : cases) {
    const std::optional<Entry> found = find_typed_name(folder, c.typed);
    EXPECT_EQ(found ? found->host_name : "", c.host_name) << c.typed;
    EXPECT_EQ(found ? found->dos_name : Text(), Text(c.dos_name)) << c.typed;
  }
}

TEST_F(TypedLookUp, LongNamesAtEveryLevelOfAPath) {
  EXPECT_EQ(canonicalize("C:\\my archives 2024\\Sub Folder\\DEEP FILE.TXT"),
            Text("C:\\MYARCH~1\\SUBFOL~1\\DEEPFI~1.TXT"));
  EXPECT_EQ(host_path("\\My Archives 2024\\sub folder\\deep file.txt"),
            temp_.root() / "My Archives 2024/Sub Folder/deep file.txt");
  // A long name that names nothing is cut to its DOS form, as DOS cuts it.
  EXPECT_EQ(canonicalize("C:\\Missing Folder\\x.txt"), Text("C:\\MISSING.FOL\\X.TXT"));
  EXPECT_EQ(testing::error_of([] { canonicalize("C:\\missing.two.dots"); }), 64);
}

TEST_F(TypedLookUp, PatternsMatchHostNames) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(all("C:\\My Archives 2024\\Holiday*.zip"),
            (Names{"HOLIDA~1.ZIP", "HOLIDA~2.ZIP", "HOLIDAYS.ZIP"}));
  EXPECT_EQ(all("c:\\MY ARCHIVES 2024\\holiday 2025.zip"), Names{"HOLIDA~2.ZIP"});
  EXPECT_EQ(all("C:\\MYARCH~1\\*2024*"), Names{"HOLIDA~1.ZIP"});
  EXPECT_EQ(all("C:\\MYARCH~1\\HOLIDA~?.ZIP"), (Names{"HOLIDA~1.ZIP", "HOLIDA~2.ZIP"}));
  EXPECT_EQ(all("C:\\My Archives 2024\\Sub*"), Names{});  // a folder never matches
}

TEST_F(TypedLookUp, CommandLinesSpellFoldersByDosNames) {
  struct Case {
    const char* typed;
    const char* spelt;
  };
  const Case cases[] = {
      {"C:\\My Archives 2024\\", "C:\\MYARCH~1\\"},
      {"c:/my archives 2024/Sub Folder/", "c:/MYARCH~1/SUBFOL~1/"},
      {"My Archives 2024\\", "MYARCH~1\\"},      // relative stays relative
      {"C:My Archives 2024\\", "C:MYARCH~1\\"},  // and drive-relative too
      {"C:\\MyArc~1\\..\\My Archives 2024\\", "C:\\MyArc~1\\..\\MYARCH~1\\"},
      {"C:\\Missing Folder\\", "C:\\Missing Folder\\"},  // the batch refuses it before
      {"C:", "C:"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_spelling(c.typed), Text(c.spelt)) << c.typed;
}

}  // namespace
}  // namespace dos
