// Host names shown in the DOS character set, for display only, and found for the DOS names
// a folder gives them.
#include <gtest/gtest.h>

#include <string>

#include "dos/shown_names.h"
#include "support/temp_drive.h"

namespace {

// Every character the code page has becomes its one byte: the pair C3 A9 turns into 82. What it
// lacks gives a single "?" per character, not per byte, so the three bytes E2 98 95 leave one
// mark.
TEST(ShownNames, AHostNameIsShownInTheCodePage) {
  const struct {
    const char* what;
    std::string host;
    std::string shown;
  } cases[] = {
      {"ASCII as it stands", "Holiday photos 2024.zip", "Holiday photos 2024.zip"},
      {"accents as their code page bytes", "R\xC3\xA9sum\xC3\xA9.zip", "R\x82sum\x82.zip"},
      {"a character the code page lacks", "\xE2\x98\x95 break.zip", "? break.zip"},
      {"a byte that is not UTF-8", "caf\xE9.zip", "caf?.zip"},
      {"a cut sequence at the end", "a\xC3", "a?"},
      {"controls keep their bytes, drawn as glyphs", "a\x1b]2;x\x07.zip", "a\x1b]2;x\x07.zip"},
      {"a C1 control",
       "a\xC2\x9B"
       "2J.zip",
       "a?2J.zip"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::shown_host_text(c.host).bytes(), c.shown) << c.what;
}

TEST(ShownNames, ADosNameLeadsToItsHostName) {
  dos::testing::TempDrive drive;
  // The two holiday names share their first six characters, so their DOS names differ only in the
  // number: 2023 gets ~1 and 2024 gets ~2.
  drive.file("Holiday photos 2023.zip", "a");
  drive.file("Holiday photos 2024.zip", "b");
  drive.file("notes.zip", "c");
  EXPECT_EQ(dos::shown_host_name("C:\\", "HOLIDA~2.ZIP").bytes(), "Holiday photos 2024.zip");
  EXPECT_EQ(dos::shown_host_name("", "notes.zip").bytes(), "notes.zip");
  // A missing file and a missing folder both give an empty text, with no error thrown.
  EXPECT_EQ(dos::shown_host_name("C:\\", "MISSING.ZIP").bytes(), "");
  EXPECT_EQ(dos::shown_host_name("C:\\NOWHERE\\", "NOTES.ZIP").bytes(), "");
  // The answer keeps the order and length of the request: a miss holds its place as an empty text,
  // and a repeated name is answered twice.
  const std::vector<dos::Text> shown =
      dos::shown_host_names("C:", {"NOTES.ZIP", "HOLIDA~1.ZIP", "GONE.ZIP", "NOTES.ZIP"});
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].bytes(), "notes.zip");
  EXPECT_EQ(shown[1].bytes(), "Holiday photos 2023.zip");
  EXPECT_EQ(shown[2].bytes(), "");
  EXPECT_EQ(shown[3].bytes(), "notes.zip");
}

}  // namespace
