// Archives named the way Linux users name them, and a description file keyed by their
// names: each archive gets the line that names it, whatever the file's order, and the status
// line on the last row shows every pair before Go. A keyed file that does not give every
// archive exactly one line is refused whole, and nothing is stamped.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness/form_cells.h"
#include "harness/pty_session.h"
#include "mainfrm/names.h"
#include "support/program_session.h"
#include "support/scratch.h"
#include "support/zip_archives.h"

namespace {

namespace fs = std::filesystem;
namespace names = mainfrm::names;
using e2e::PtySession;
using test_support::description_in;
using test_support::write_file;
using test_support::ZipMaker;

constexpr int kStatusRow = 24;  // the last row of 25
constexpr std::chrono::seconds kBatchTimeout{30};
const forms::Rect kList = e2e::main_window_control(names::kArchiveList);

// The archives, with the DOS names the list shows for them, in the list's order.
struct Archive {
  const char* host;
  const char* dos;
};
const std::vector<Archive> kArchives = {
    {"Holiday photos 2023.zip", "HOLIDA~1.ZIP"},
    {"Holiday photos 2024.zip", "HOLIDA~2.ZIP"},
    {"notes.zip", "NOTES.ZIP"},
    {"report-final (2).zip", "REPORT~1.ZIP"},
    {"report-final.zip", "REPORT~2.ZIP"},
    {"Résumé.zip", "R_SUM_~1.ZIP"},
};

// A keyed file as a user writes it in an editor: LF line ends, in no particular order, with
// blanks, a tab, a quoted name, a DOS name, other letter case and blank lines.
const std::string kKeyed =
    "report-final.zip   The final report\n"
    "\n"
    "\"report-final (2).zip\"\tThe report, second try\n"
    "Résumé.zip  My CV\n"
    "holiday photos 2024.ZIP    Our trip to the coast\n"
    "   \n"
    "NOTES.ZIP Notes\n"
    "HOLIDA~1.ZIP  The year before\n";

const std::map<std::string, std::string> kKeyedLines = {
    {"Holiday photos 2023.zip", "The year before"},
    {"Holiday photos 2024.zip", "Our trip to the coast"},
    {"notes.zip", "Notes"},
    {"report-final (2).zip", "The report, second try"},
    {"report-final.zip", "The final report"},
    {"Résumé.zip", "My CV"},
};

class KeyedDescriptionsTest : public ::testing::Test {
 protected:
  KeyedDescriptionsTest() {
    bool python = false;
    for (const Archive& archive : kArchives) {
      std::string problem;
      EXPECT_TRUE(make_zip_archive(scratch / archive.host, archive.host,
                                   python ? ZipMaker::kPython : ZipMaker::kZip, &problem))
          << problem;
      python = !python;
    }
  }

  PtySession& start() {
    session =
        std::make_unique<PtySession>(e2e::on_drive_d(QUILLET_BINARY, scratch.path().string()));
    EXPECT_TRUE(session->wait_for_text("Quit")) << session->screen_text();
    return *session;
  }

  // Lists the archives and tabs on to Go with the description file named.
  void list_and_load(const std::string& file) {
    PtySession& s = *session;
    s.send_keys("D:\\*.zip");
    s.tab();
    ASSERT_TRUE(s.wait_for_text("R_SUM_~1.ZIP")) << s.screen_text();
    s.send_keys(file);
    s.tab();
  }

  bool status_shows(std::string_view text) const { return session->wait_for_row(kStatusRow, text); }

  // Every archive still without FILE_ID.DIZ.
  void expect_nothing_stamped() const {
    for (const Archive& archive : kArchives) {
      EXPECT_EQ(description_in(scratch / archive.host), "<none>") << archive.host;
    }
  }

  void quit() { test_support::quit(*session); }

  test_support::ScratchFolder scratch;
  std::unique_ptr<PtySession> session;
};

// The keys step through the pairs on Go, the status line showing each one, and Go then
// stamps every archive with the line that stood beside it.
TEST_F(KeyedDescriptionsTest, EveryArchiveGetsTheLineThatNamesIt) {
  write_file(scratch / "keyed.txt", kKeyed);
  PtySession& s = start();
  list_and_load("D:\\KEYED.TXT");
  ASSERT_TRUE(status_shows("1/6  HOLIDA~1.ZIP  Holiday photos 2023.zip  <- The year before"))
      << s.screen_text();
  s.down();
  EXPECT_TRUE(status_shows("2/6  HOLIDA~2.ZIP  Holiday photos 2024.zip  <- Our trip to the coast"))
      << s.screen_text();
  s.down();
  EXPECT_TRUE(status_shows("3/6  NOTES.ZIP  <- Notes")) << s.screen_text();
  // The pair stands marked in the list: NOTES.ZIP in reverse colours.
  EXPECT_EQ(s.cell(kList.top + 2, kList.left).bg, 0) << s.screen_text();
  s.end();
  EXPECT_TRUE(status_shows("6/6  R_SUM_~1.ZIP  Résumé.zip  <- My CV")) << s.screen_text();
  s.up();
  EXPECT_TRUE(status_shows("5/6  REPORT~2.ZIP  report-final.zip  <- The final report"))
      << s.screen_text();
  s.home();
  EXPECT_TRUE(status_shows("1/6  HOLIDA~1.ZIP")) << s.screen_text();
  s.enter();  // Go has the focus all the while
  ASSERT_TRUE(s.wait_for_text("Stamped 6 archives.", kBatchTimeout)) << s.screen_text();
  s.enter();
  for (const auto& [host, line] : kKeyedLines) EXPECT_EQ(description_in(scratch / host), line);
  quit();
}

// Back to the specification and forward again: the keyed load is replaced, not doubled, and
// a click in the list shows that item's pair.
TEST_F(KeyedDescriptionsTest, GoingBackAfterAKeyedLoadReplacesIt) {
  write_file(scratch / "keyed.txt", kKeyed);
  PtySession& s = start();
  list_and_load("D:\\KEYED.TXT");
  ASSERT_TRUE(status_shows("1/6")) << s.screen_text();
  s.shift_tab();
  s.shift_tab();
  s.send_keys("\x7f\x7f\x7fzip");  // the specification corrected in place
  s.tab();
  s.tab();
  ASSERT_TRUE(status_shows("1/6  HOLIDA~1.ZIP")) << s.screen_text();
  s.click(kList.top + 4, kList.left + 1);  // REPORT~2.ZIP
  EXPECT_TRUE(status_shows("5/6  REPORT~2.ZIP  report-final.zip  <- The final report"))
      << s.screen_text();
  s.alt('g');
  ASSERT_TRUE(s.wait_for_text("Stamped 6 archives.", kBatchTimeout)) << s.screen_text();
  s.enter();
  for (const auto& [host, line] : kKeyedLines) EXPECT_EQ(description_in(scratch / host), line);
  quit();
}

struct Refusal {
  const char* what;
  std::string file;
  std::vector<std::string> message;
};

// Each fault of a keyed file refuses it with a message that says what to change; the box
// stays empty, and Go afterwards stamps nothing.
TEST_F(KeyedDescriptionsTest, AKeyedFileWithAFaultIsRefusedAndNothingIsStamped) {
  const std::string all_but_notes =
      "HOLIDA~1.ZIP a\nHOLIDA~2.ZIP b\nREPORT~1.ZIP c\nREPORT~2.ZIP d\nR_SUM_~1.ZIP e\n";
  const std::vector<Refusal> refusals = {
      {"a line that names no archive",
       all_but_notes + "notes.zip  f\nHoliday photos 2025.zip  g\n",
       {"Line 7 of the description file names no archive of the list:",
        "Holiday photos 2025.zip  g", "Begin it with an archive's name, or remove it."}},
      {"an archive named twice",
       "notes.zip one\n" + all_but_notes + "NOTES.ZIP two\n",
       {"NOTES.ZIP is named twice,", "in lines 1 and 7 of the description file."}},
      {"an archive without a line",
       all_but_notes,
       {"NOTES.ZIP has no line.", "Add a line to the description file that begins with its name."}},
      {"a generated name without a line",
       "notes.zip f\nHOLIDA~1.ZIP a\nREPORT~1.ZIP c\nREPORT~2.ZIP d\nR_SUM_~1.ZIP e\n",
       {"HOLIDA~2.ZIP (Holiday photos 2024.zip) has no line."}},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    write_file(scratch / "bad.txt", refusal.file);
    PtySession& s = start();
    list_and_load("D:\\BAD.TXT");
    for (const std::string& line : refusal.message) {
      EXPECT_TRUE(s.wait_for_text(line)) << s.screen_text();
    }
    EXPECT_TRUE(s.wait_for_text("The description lines were not loaded.")) << s.screen_text();
    s.enter();
    // Go by its access key: the file is refused again, and the batch finds no lines.
    s.alt('g');
    EXPECT_TRUE(s.wait_for_text("The description lines were not loaded.")) << s.screen_text();
    s.enter();
    EXPECT_TRUE(s.wait_for_text("6 archives, but no description lines.")) << s.screen_text();
    s.enter();
    quit();
    expect_nothing_stamped();
  }
}

// After a good keyed load, a refused one leaves the good lines in the box, but they belong
// to the other file: Go stamps nothing until the name is corrected.
TEST_F(KeyedDescriptionsTest, LinesOfAnEarlierFileAreNotStampedAfterARefusedLoad) {
  write_file(scratch / "keyed.txt", kKeyed);
  write_file(scratch / "bad.txt", "notes.zip fine\nnothing.zip here\n");
  PtySession& s = start();
  list_and_load("D:\\KEYED.TXT");
  ASSERT_TRUE(status_shows("1/6")) << s.screen_text();
  s.shift_tab();
  s.send_keys(std::string(9, '\x7f') + "BAD.TXT");
  s.alt('g');
  ASSERT_TRUE(s.wait_for_text("Line 2 of the description file names no archive"))
      << s.screen_text();
  s.enter();
  ASSERT_TRUE(s.wait_for_text("the box still holds the lines of an earlier file."))
      << s.screen_text();
  s.enter();
  quit();
  expect_nothing_stamped();
}

// A file whose first line begins with no archive's name is positional, as before.
TEST_F(KeyedDescriptionsTest, AFileWithoutKeysIsTakenInOrder) {
  write_file(scratch / "plain.txt", "one\ntwo\nthree\nfour\nfive\nsix\n");
  PtySession& s = start();
  list_and_load("D:\\PLAIN.TXT");
  ASSERT_TRUE(status_shows("1/6  HOLIDA~1.ZIP  Holiday photos 2023.zip  <- one"))
      << s.screen_text();
  s.alt('g');
  ASSERT_TRUE(s.wait_for_text("Stamped 6 archives.", kBatchTimeout)) << s.screen_text();
  s.enter();
  EXPECT_EQ(description_in(scratch / "Holiday photos 2023.zip"), "one");
  EXPECT_EQ(description_in(scratch / "Résumé.zip"), "six");
  quit();
}

// What the status line says before there is anything to pair and when the counts differ,
// and how the report names a broken archive; the file is corrected in an editor meanwhile and
// loaded again.
TEST_F(KeyedDescriptionsTest, TheStatusLineAndTheReportNameFilesAsTheUserKnowsThem) {
  write_file(scratch / "Broken archive.zip", "not a zip archive at all");
  write_file(scratch / "lines.txt", "a\nb\nc\nd\ne\nf\n");
  PtySession& s = start();
  ASSERT_TRUE(status_shows("Tab next field   Alt+G Go   Alt+B Browse   Alt+Q Quit"))
      << s.screen_text();
  s.send_keys("D:\\NOPE*.ZIP");
  s.tab();
  EXPECT_TRUE(status_shows("No file matches NOPE*.ZIP in D:\\")) << s.screen_text();
  s.shift_tab();
  s.send_keys(std::string(9, '\x7f') + "*.zip");
  s.tab();
  ASSERT_TRUE(s.wait_for_text("BROKEN~1.ZIP")) << s.screen_text();
  EXPECT_TRUE(status_shows("Tab next field")) << s.screen_text();
  s.send_keys("D:\\LINES.TXT");
  s.tab();
  EXPECT_TRUE(status_shows("7 archives, 6 lines")) << s.screen_text();
  // The missing line added in an editor; back to the field and on to Go loads it again.
  write_file(scratch / "lines.txt", "a\nb\nc\nd\ne\nf\ng\n");
  s.shift_tab();
  s.tab();
  EXPECT_TRUE(status_shows("1/7  BROKEN~1.ZIP  Broken archive.zip  <- a")) << s.screen_text();
  s.end();
  EXPECT_TRUE(status_shows("7/7  R_SUM_~1.ZIP  Résumé.zip  <- g")) << s.screen_text();
  s.enter();
  ASSERT_TRUE(s.wait_for_text("Stamped 6 of 7 archives.", kBatchTimeout)) << s.screen_text();
  EXPECT_TRUE(s.wait_for_text("BROKEN~1.ZIP (Broken archive.zip): status 12, not a ZIP archive"))
      << s.screen_text();
  s.enter();
  ASSERT_TRUE(s.wait_for([](const PtySession& p) {
    return p.screen_text().find("Stamped") == std::string::npos;
  })) << s.screen_text();
  EXPECT_EQ(description_in(scratch / "Résumé.zip"), "g");
  quit();
}

}  // namespace
