// The quillet program loads the description file when Tab brings the focus to Go, shows
// its lines in the description box, and Go stamps them into real ZIP archives, one line
// per archive in the order of the list.
#include <gtest/gtest.h>

#include <string>

#include "harness/form_cells.h"
#include "harness/pty_session.h"
#include "mainfrm/names.h"
#include "support/scratch.h"
#include "support/zip_archives.h"

namespace {

using e2e::PtySession;

namespace names = mainfrm::names;

const forms::Rect kBox = e2e::main_window_control(names::kDescriptionBox);
const forms::Rect kBoxLabel = e2e::main_window_control(names::kDescriptionBoxLabel);
const forms::Rect kText2 = e2e::main_window_control(names::kSpecificationField);
const forms::Rect kText3 = e2e::main_window_control(names::kDescriptionFileField);

std::string box_row(const PtySession& s, int row) {
  return s.cells(kBox.top + row, kBox.left, kBox.width);
}

// The box shows exactly these lines from its top row.
bool box_shows(const PtySession& s, const std::vector<std::string>& lines) {
  for (int row = 0; row < kBox.height; ++row) {
    std::string expected = static_cast<std::size_t>(row) < lines.size() ? lines[row] : "";
    expected.resize(static_cast<std::size_t>(kBox.width), ' ');
    if (box_row(s, row) != expected) return false;
  }
  return true;
}

std::string unzip_member(const std::filesystem::path& archive, const std::string& member) {
  return test_support::run("/usr/bin/unzip", {"-p", archive.string(), member}, {}).output;
}

TEST(DescriptionLoadingProgramTest, TabToGoLoadsTheLinesAndGoStampsThem) {
  test_support::ScratchFolder scratch;
  test_support::write_file(scratch / "readme.txt", "inside\r\n");
  for (const char* archive : {"beta.zip", "alpha.zip"}) {
    const auto made = test_support::run(
        "/usr/bin/zip",
        {"-q", "-j", (scratch / archive).string(), (scratch / "readme.txt").string()}, {});
    ASSERT_EQ(made.status, 0) << made.output;
  }
  test_support::write_file(scratch / "ids.txt", "First archive\r\nSecond archive");

  PtySession session(e2e::on_drive_d(QUILLET_BINARY, scratch.path().string()));
  ASSERT_TRUE(session.wait_for_text("Quit")) << session.screen_text();
  session.send_keys("D:\\*.ZIP");
  ASSERT_TRUE(session.wait_for_row(kText2.top, "D:\\*.ZIP")) << session.screen_text();
  session.tab();
  ASSERT_TRUE(session.wait_for_text("BETA.ZIP")) << session.screen_text();
  session.send_keys("D:\\IDS.TXT");
  ASSERT_TRUE(session.wait_for_row(kText3.top, "D:\\IDS.TXT")) << session.screen_text();
  session.tab();
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return box_shows(s, {"First archive", "Second archive"});
  })) << session.screen_text();

  session.enter();  // Go has the focus
  ASSERT_TRUE(session.wait_for_text("Stamped 2 archives.")) << session.screen_text();
  session.enter();
  // Done: the window is back, the list and the box are empty, the caret in Text2.
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return s.row_text(kBoxLabel.top).find("Input File ID") != std::string::npos &&
           s.row_text(kBox.top).find("ALPHA.ZIP") == std::string::npos && box_shows(s, {}) &&
           s.cursor().row == kText2.top;
  })) << session.screen_text();
  EXPECT_EQ(unzip_member(scratch / "alpha.zip", "FILE_ID.DIZ"), "First archive");
  EXPECT_EQ(unzip_member(scratch / "beta.zip", "FILE_ID.DIZ"), "Second archive");
  EXPECT_EQ(unzip_member(scratch / "beta.zip", "readme.txt"), "inside\r\n");
}

// A file written in UTF-8 shows in the box as written and is stamped in the DOS code page,
// as typed text is; one holding a character the code page lacks is refused.
TEST(DescriptionLoadingProgramTest, AUtf8FileShowsAsWrittenAndIsStampedInTheCodePage) {
  test_support::ScratchFolder scratch;
  std::string problem;
  ASSERT_TRUE(test_support::make_zip_archive(scratch / "Provence trip.zip", "photos",
                                             test_support::ZipMaker::kZip, &problem))
      << problem;
  test_support::write_file(scratch / "coffee.txt", "Caf\xC3\xA9 \xE2\x98\x95\n");
  test_support::write_file(scratch / "ids.txt",
                           "C\xC3\xB4te d'Azur \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n");

  PtySession session(e2e::on_drive_d(QUILLET_BINARY, scratch.path().string()));
  ASSERT_TRUE(session.wait_for_text("Quit")) << session.screen_text();
  session.send_keys("D:\\*.ZIP");
  session.tab();
  ASSERT_TRUE(session.wait_for_text("PROVEN~1.ZIP")) << session.screen_text();
  session.send_keys("D:\\COFFEE.TXT");
  session.tab();
  ASSERT_TRUE(session.wait_for_text("Line 1 of the description file holds the character U+2615,"))
      << session.screen_text();
  session.enter();
  ASSERT_TRUE(session.wait_for([](const PtySession& s) {
    return s.screen_text().find("U+2615") == std::string::npos;
  })) << session.screen_text();
  EXPECT_EQ(session.screen_text().find("Caf"), std::string::npos) << session.screen_text();
  // Back in Text3: the name is corrected, COFFEE.TXT taken back, and the file loaded.
  session.end();
  for (int i = 0; i < 10; ++i) session.send_keys("\x7f");
  session.send_keys("IDS.TXT");  // after the D:\\ that is kept
  ASSERT_TRUE(session.wait_for_row(kText3.top, "File ID: D:\\IDS.TXT ")) << session.screen_text();
  session.tab();
  ASSERT_TRUE(
      session.wait_for_row(kBox.top, "C\xC3\xB4te d'Azur \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"))
      << session.screen_text();
  session.enter();
  ASSERT_TRUE(session.wait_for_text("Stamped 1 archive.")) << session.screen_text();
  EXPECT_EQ(unzip_member(scratch / "Provence trip.zip", "FILE_ID.DIZ"),
            "C\x93te d'Azur \xC9\xCD\xBB");
  session.enter();
}

}  // namespace
