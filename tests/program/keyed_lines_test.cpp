// Description files keyed by archive name: which files count as keyed, which key a line
// begins with, and the refusals of a keyed file that does not give every archive one line.
// The status line's fitting of one pair into its row.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "mainfrm/keyed_lines.h"
#include "mainfrm/status_line.h"
#include "mainfrm/utf8_description.h"

namespace {

using mainfrm::FileLine;
using mainfrm::KeyedRefusal;
using mainfrm::ListedArchive;

const std::vector<ListedArchive> kArchives = {
    {"HOLIDA~1.ZIP", "Holiday photos 2023.zip"},
    {"REPORT~1.ZIP", "report-final (2).zip"},
    {"REPORT~2.ZIP", "report-final"},
    {"R_SUM_~1.ZIP", "R\x82sum\x82.zip"},  // Résumé.zip in code page 437
    {"NOTES.ZIP", "notes.zip"},
};

std::vector<FileLine> lines_of(const std::vector<std::string>& texts) {
  std::vector<FileLine> lines;
  for (const std::string& text : texts) lines.push_back(FileLine{lines.size() + 1, text});
  return lines;
}

// The descriptions a file gives each archive, or the refusal's text.
std::string outcome(const std::vector<std::string>& texts) {
  const std::vector<FileLine> lines = lines_of(texts);
  const mainfrm::KeyedLines keyed = mainfrm::keyed_lines(lines, kArchives);
  if (const auto* refused = std::get_if<KeyedRefusal>(&keyed)) return refused->message.bytes();
  std::string out;
  for (const dos::Text& line : std::get<std::vector<dos::Text>>(keyed)) out += line.bytes() + "|";
  return out;
}

// The rest of a keyed file: a line for each archive but the one whose line a case gives.
const std::vector<std::string> kOthers = {"HOLIDA~1.ZIP h", "REPORT~2.ZIP r2", "R_SUM_~1.ZIP c",
                                          "notes.zip n"};

struct KeyCase {
  const char* what;
  std::string line;  // the line for REPORT~1.ZIP
  std::string described;
};

TEST(KeyedLines, TheLongestNameTheLineBeginsWithIsItsKey) {
  const KeyCase cases[] = {
      {"host name, blanks after it", "report-final (2).zip   second", "second"},
      {"longest match: not report-final", "report-final (2).zip x", "x"},
      {"a tab after the key", "report-final (2).zip\tby tab", "by tab"},
      {"other letter case", "REPORT-FINAL (2).ZIP upper", "upper"},
      {"double quotes", "\"report-final (2).zip\" quoted", "quoted"},
      {"single quotes, as ls shows it", "'report-final (2).zip'  as ls", "as ls"},
      {"the DOS name", "report~1.zip dos", "dos"},
      {"a key alone: an empty line", "REPORT~1.ZIP", ""},
      {"blanks inside the description stay", "REPORT~1.ZIP  a  b ", "a  b "},
  };
  for (const KeyCase& c : cases) {
    std::vector<std::string> file = kOthers;
    file.insert(file.begin() + 1, c.line);
    EXPECT_EQ(outcome(file), "h|" + c.described + "|r2|c|n|") << c.what;
  }
  // report-final alone is an archive's host name too: it is taken where nothing longer fits.
  std::vector<std::string> file = {"HOLIDA~1.ZIP h", "REPORT~1.ZIP x", "report-final r2",
                                   "R_SUM_~1.ZIP c", "notes.zip n"};
  EXPECT_EQ(outcome(file), "h|x|r2|c|n|");
}

// A UTF-8 line, converted to the code page as the loading converts it, matches the host
// name the list shows in the code page.
TEST(KeyedLines, AUtf8LineMatchesAHostNameInTheCodePage) {
  const auto converted = [](std::vector<std::string> lines) {
    for (std::string& line : lines) line = std::get<std::string>(mainfrm::in_code_page(line, true));
    return lines;
  };
  std::vector<std::string> file = {"HOLIDA~1.ZIP h", "REPORT~1.ZIP x", "REPORT~2.ZIP r2",
                                   "R\xC3\xA9sum\xC3\xA9.zip  CV", "notes.zip n"};
  EXPECT_EQ(outcome(converted(file)), "h|x|r2|CV|n|");
  file[3] = "R\xC3\x89SUM\xC3\x89.ZIP  CV";  // É: the capital of é
  EXPECT_EQ(outcome(converted(file)), "h|x|r2|CV|n|");
}

TEST(KeyedLines, AFileIsKeyedWhenItsFirstLineBeginsWithAName) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    bool keyed;
  } cases[] = {
      {"a key and a blank", {"notes.zip  text"}, true},
      {"blank lines first", {"", "  ", "notes.zip\ttext"}, true},
      {"a quoted key", {"\"report-final (2).zip\" text"}, true},
      {"a word that is no archive's name", {"notes about the trip", "notes.zip x"}, false},
      {"a name without a blank after it", {"notes.zip"}, false},
      {"a name that runs on", {"notes.zipper and more"}, false},
      {"no lines", {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mainfrm::is_keyed(lines_of(c.lines), kArchives), c.keyed) << c.what;
  }
}

TEST(KeyedLines, AKeyedFileWithAFaultIsRefusedWhole) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string begins;
  } cases[] = {
      {"a line that names nothing",
       {"notes.zip n", "", "Holiday photos 2025.zip x"},
       "Line 3 of the description file names no archive of the list:\r\n"
       "Holiday photos 2025.zip x\r\n"},
      {"an archive named twice",
       {"notes.zip n", "HOLIDA~1.ZIP a", "NOTES.ZIP again"},
       "NOTES.ZIP is named twice,\r\nin lines 1 and 3 of the description file."},
      {"an archive without a line",
       {"notes.zip n", "REPORT~1.ZIP x", "REPORT~2.ZIP r2", "R_SUM_~1.ZIP c"},
       "HOLIDA~1.ZIP (Holiday photos 2023.zip) has no line.\r\n"},
  };
  for (const auto& c : cases) {
    const std::string refused = outcome(c.lines);
    EXPECT_TRUE(refused.starts_with(c.begins)) << c.what << ": " << refused;
    EXPECT_TRUE(refused.ends_with("The description lines were not loaded.")) << c.what;
  }
}

TEST(KeyedLines, ALineThatCouldNameTwoArchivesIsRefused) {
  // "A.ZIP" is one archive's DOS name and, in small letters, another's host name.
  const std::vector<ListedArchive> archives = {{"A.ZIP", "A.ZIP"}, {"A~1.ZIP", "a.zip"}};
  const auto refusal = [&](const std::string& line) {
    const mainfrm::KeyedLines keyed = mainfrm::keyed_lines(lines_of({line}), archives);
    const auto* refused = std::get_if<KeyedRefusal>(&keyed);
    return refused != nullptr ? refused->message.bytes() : std::string("loaded");
  };
  EXPECT_TRUE(refusal("A.zip x").starts_with(
      "Line 1 of the description file could name A.ZIP or A~1.ZIP (a.zip)."));
  // Spelt exactly as one of them, it names that one.
  EXPECT_TRUE(refusal("a.zip x").find("A.ZIP has no line.") != std::string::npos);
  EXPECT_TRUE(refusal("A.ZIP x").find("A~1.ZIP (a.zip) has no line.") != std::string::npos);
}

TEST(StatusLine, APairIsCutToItsRowFromTheHostNamesMiddleAndTheLinesEnd) {
  const std::string long_host = "A very long holiday photo album name from the summer 2024.zip";
  const struct {
    const char* what;
    mainfrm::Pair pair;
    std::string shown;
  } cases[] = {
      {"it fits",
       {3, 32, "HOLIDA~2.ZIP", "Holiday photos 2024.zip", "Our trip to the coast"},
       "3/32  HOLIDA~2.ZIP  Holiday photos 2024.zip  <- Our trip to the coast"},
      {"a host name in other letter case is not shown",
       {1, 2, "NOTES.ZIP", "notes.zip", "Notes"},
       "1/2  NOTES.ZIP  <- Notes"},
      {"a long line is cut at its end",
       {1, 2, "A.ZIP", "", dos::Text(std::string(100, 'x'))},
       "1/2  A.ZIP  <- " + std::string(63, 'x')},
      {"a long host name is cut in its middle",
       {12, 32, "AVERYL~1.ZIP", dos::Text(long_host), "Summer"},
       "12/32  AVERYL~1.ZIP  A very long holiday ph...m the summer 2024.zip  <- Summer"},
  };
  for (const auto& c : cases) {
    const std::string shown = mainfrm::pair_text(c.pair, 78).bytes();
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_LE(shown.size(), 78u) << c.what;
  }
}

}  // namespace
