/*
 * Checks how a typed DOS path becomes a full path in capitals, and how that path leads to a file
 * or folder on the host. The fixture builds a temporary drive and a Machine whose current
 * directory is C:\WORK\SUB; the tests pass that Machine to the path functions, so relative names
 * resolve against it. Refusals are compared by error number: 64 for a malformed or overlong path,
 * 68 for an unknown drive, 76 for a folder that cannot be reached.
 */
#include <gtest/gtest.h>

#include <string>

#include "dos/path.h"
#include "support/temp_drive.h"

namespace dos {
namespace {

using testing::error_of;
using testing::TempDrive;

struct Case {
  // The path as typed, before capitals, blanks and dots are dealt with.
  const char* name;
  const char* full;  // expected full path, or nullptr with the error number
  // Read only when full is nullptr.
  int error = 0;
};

class Canonical : public ::testing::Test {
 protected:
  // The folder must exist before here() names it as the current one.
  void SetUp() override { temp_.folder("work/sub"); }
  Machine here() const {
    // D: is defined but its host folder does not exist, so the d:x.txt case shows that working out
    // a full path needs the drive's letter, not its folder.
    return Machine({"DOSDRIVE_C=" + temp_.root().string(), "DOSDRIVE_D=/nonexistent-d"}, "/z",
                   temp_.root() / "work/sub");
  }
  TempDrive temp_;
};

TEST_F(Canonical, RulesAndRefusals) {
  const Machine m = here();
  // A part without a dot spills its ninth to eleventh characters into the extension: verylongname
  // gives VERYLONG.NAM and loses its last E. Going up stops at the root: from C:\WORK\SUB two ".."
  // reach it and a third is refused.
  const Case cases[] = {
      {"a.zip", "C:\\WORK\\SUB\\A.ZIP"},
      {"..\\a.zip", "C:\\WORK\\A.ZIP"},
      {"./x/../y.txt", "C:\\WORK\\SUB\\Y.TXT"},
      {"\\arc\\*.zip", "C:\\ARC\\*.ZIP"},
      {"/arc/b?.*", "C:\\ARC\\B?.*"},
      {"c:\\arc\\a.zip   ", "C:\\ARC\\A.ZIP"},
      {"d:x.txt", "D:\\X.TXT"},  // another drive is at its root
      {"C:", "C:\\WORK\\SUB\\"},
      {"C:\\", "C:\\"},
      {"", "C:\\WORK\\SUB\\"},
      {"   ", "C:\\WORK\\SUB\\"},
      {"\\arc\\", "C:\\ARC\\"},
      {"\\arc\\.", "C:\\ARC\\"},
      {"\\arc\\sub\\..", "C:\\ARC\\"},
      {"\\arc\\\\a.zip", "C:\\ARC\\A.ZIP"},
      {"\\downloads\\*.zip", "C:\\DOWNLOAD.S\\*.ZIP"},
      {"\\verylongname", "C:\\VERYLONG.NAM"},
      {"\\abcdefghijk.txt", "C:\\ABCDEFGH.TXT"},  // a base before "." keeps 8
      {"\\a.html", "C:\\A.HTM"},
      {"\\a.", "C:\\A"},
      {"\\a b.c", "C:\\A B.C"},
      {"\\a .zip", "C:\\A.ZIP"},  // blanks before the "." are padding
      {"\\abcdefgh    x", "C:\\ABCDEFGH"},
      {"\\x~1.\x8E", "C:\\X~1.\x8E"},
      {" a.zip", nullptr, 64},
      {"\\arc\\ a.zip", nullptr, 64},
      {"\\ arc\\a.zip", nullptr, 64},
      {"\\a.b.c", nullptr, 64},
      {"\\...", nullptr, 64},
      {"\\. \\a", nullptr, 64},
      {"\\..", nullptr, 64},
      {"..\\..\\..", nullptr, 64},
      {"a|b", nullptr, 64},
      {"a\"b", nullptr, 64},
      {"a\tb", nullptr, 64},
      {"a\x7f", "C:\\WORK\\SUB\\A\x7f"},
      {"c:\\a:b", nullptr, 64},
      {"1:\\a", nullptr, 64},
      {"q:\\a.zip", nullptr, 68},
      {"q:", nullptr, 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.full != nullptr) {
      EXPECT_EQ(canonicalize(c.name, m), Text(c.full));
    } else {
      EXPECT_EQ(error_of([&] { canonicalize(c.name, m); }), c.error);
    }
  }
  // One character at a time, so that a refusal of one cannot hide that another is accepted.
  for (const char c : std::string("+,;<=>[]")) {
    EXPECT_EQ(error_of([&] { canonicalize(Text(std::string("a") + c), m); }), 64) << c;
  }
}

TEST_F(Canonical, FullPathOf129CharactersIsTheLimit) {
  const Machine m = here();
  std::string folders;
  // Counted out: 2 for "C:", 13 times 9 for the folders and 10 for "\ABCDE.ZIP" make 129; one more
  // letter makes 130 and is refused.
  for (int i = 0; i < 13; ++i) folders += "\\ABCDEFGH";
  const std::string at_limit = "C:" + folders + "\\ABCDE.ZIP";
  ASSERT_EQ(at_limit.size(), 129u);
  EXPECT_EQ(canonicalize(Text(at_limit), m), Text(at_limit));
  EXPECT_EQ(error_of([&] { canonicalize(Text("C:" + folders + "\\ABCDEF.ZIP"), m); }), 64);

  // A relative name counts with the current directory C:\WORK\SUB in front of it.
  std::string relative;
  for (int i = 0; i < 12; ++i) relative += "ABCDEFGH\\";
  EXPECT_EQ(canonicalize(Text(relative + "ABCDE.ZIP"), m).size(), 129u);
  EXPECT_EQ(error_of([&] { canonicalize(Text(relative + "ABCDEF.ZIP"), m); }), 64);
}

TEST_F(Canonical, HostPathsByDosNames) {
  temp_.file("Arc Files/a.zip");
  temp_.file("Arc Files/readme");
  const Machine m = here();
  EXPECT_EQ(host_path("\\ARCFIL~1\\A.ZIP", m), temp_.root() / "Arc Files/a.zip");
  EXPECT_EQ(host_path("c:\\arcfil~1\\readme", m), temp_.root() / "Arc Files/readme");
  // A last name that does not exist yet keeps its DOS spelling, under the folder's real host name;
  // a missing folder on the way is an error instead.
  EXPECT_EQ(host_path("\\ARCFIL~1\\NEW.TXT", m), temp_.root() / "Arc Files/NEW.TXT");
  EXPECT_EQ(host_path("C:\\", m), temp_.root());
  EXPECT_EQ(host_path("x.txt", m), temp_.root() / "work/sub/X.TXT");
  EXPECT_EQ(error_of([&] { host_path("\\missing\\a.zip", m); }), 76);
  EXPECT_EQ(error_of([&] { host_path("\\ARCFIL~1\\A.ZIP\\x", m); }), 76);  // a file on the way
  EXPECT_EQ(error_of([&] { host_path("q:\\a", m); }), 68);
  EXPECT_EQ(host_folder("C:\\ARCFIL~1\\", m), temp_.root() / "Arc Files");
  // The directory keeps its closing backslash, so a path that ends in one has an empty name.
  EXPECT_EQ(split_full_path("C:\\ARC\\A.ZIP").directory, Text("C:\\ARC\\"));
  EXPECT_EQ(split_full_path("C:\\ARC\\").name, Text());
}

}  // namespace
}  // namespace dos
