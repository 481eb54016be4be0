// A description file in UTF-8 is taken in the DOS code page; a character the code page
// lacks refuses it, naming the line and the character; any other file is taken as it is.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "mainfrm/utf8_description.h"

namespace {

using mainfrm::UnmappedCharacter;

// What in_code_page gives: the bytes, or "refused: " and the message.
std::string outcome(const std::string& bytes, bool whole = true) {
  auto converted = mainfrm::in_code_page(bytes, whole);
  if (const auto* refused = std::get_if<UnmappedCharacter>(&converted)) {
    return "refused: " + refused->message.bytes();
  }
  return std::get<std::string>(converted);
}

struct Case {
  const char* what;
  std::string file;
  std::string taken;
};

TEST(Utf8Description, AUtf8FileIsTakenInTheCodePageAndAnyOtherAsItIs) {
  const Case cases[] = {
      {"accents", "C\xC3\xB4te d'Azur\n\xC3\x89t\xC3\xA9\n", "C\x93te d'Azur\n\x90t\x82\n"},
      {"box drawing", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 frame\r\n", "\xC9\xCD\xBB frame\r\n"},
      {"a byte order mark is dropped", "\xEF\xBB\xBFna\xC3\xAFve", "na\x8Bve"},
      {"ASCII only", "plain\nlines\n", "plain\nlines\n"},
      {"code page bytes, not UTF-8", "C\x93te\n\x82t\x82\n", "C\x93te\n\x82t\x82\n"},
      {"UTF-8 with one stray byte", "\xC3\xA9t\xC3\xA9 \x82\n", "\xC3\xA9t\xC3\xA9 \x82\n"},
      {"a cut sequence at the end of a whole file", "caf\xC3", "caf\xC3"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.file), c.taken) << c.what;
  // A part of a larger file may end inside a character.
  EXPECT_EQ(outcome("caf\xC3\xA9 caf\xC3", false), "caf\x82 caf");
}

TEST(Utf8Description, ACharacterTheCodePageLacksRefusesTheFileNamingLineAndCharacter) {
  EXPECT_EQ(outcome("Fine\r\nCoffee \xE2\x98\x95 and cake\n"),
            "refused: Line 2 of the description file holds the character U+2615,\r\n"
            "which the DOS code page does not have.\r\n"
            "Replace it and load the file again.");
  // A typographic quote; the line is counted by LF, as the loading counts it.
  EXPECT_NE(outcome("a\rb\nIt\xE2\x80\x99s \xC3\xA9t\xC3\xA9\n")
                .find("Line 2 of the description file holds the character U+2019,"),
            std::string::npos);
  EXPECT_NE(outcome("\xF0\x9F\x98\x80\n").find("U+1F600"), std::string::npos);
}

}  // namespace
