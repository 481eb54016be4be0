// A batch the user can trust, through the real program, interpreter and archiver, with
// archives made by zip and by Python's zipfile and description files with Linux line ends:
// going back and forth in the form lists and loads once, the archives are stamped where
// the specification points, the batch reports what it did, a name that leads to another
// file by the time of its run is not stamped, and a break says how far the batch got.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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
using e2e::PtySession;
using test_support::read_file;
using test_support::write_file;

const forms::Rect kText2 = e2e::main_window_control(mainfrm::names::kSpecificationField);
const forms::Rect kGo = e2e::main_window_control(mainfrm::names::kGoButton);
constexpr std::chrono::seconds kBatchTimeout{30};

using test_support::make_archive;
using test_support::ZipMaker;

// FILE_ID.DIZ inside the archive, "<none>" when it has none.
std::string description_of(const fs::path& archive) {
  const test_support::Finished listed =
      test_support::run(test_support::host_program("unzip"), {"-Z1", archive.string()}, {});
  if (listed.output.find("FILE_ID.DIZ") == std::string::npos) return "<none>";
  return test_support::run(test_support::host_program("unzip"),
                           {"-p", archive.string(), "FILE_ID.DIZ"}, {})
      .output;
}

class TrustedBatchTest : public ::testing::Test {
 protected:
  TrustedBatchTest() { fs::create_directory(arc); }

  // Starts the program with drive D: on the scratch folder, in working_directory (the
  // scratch folder itself when empty).
  PtySession& start(std::vector<std::string> environment = {},
                    const fs::path& working_directory = {}) {
    e2e::SessionOptions options =
        e2e::on_drive_d(QUILLET_BINARY, scratch.path().string(), std::move(environment));
    if (!working_directory.empty()) options.working_directory = working_directory.string();
    session = std::make_unique<PtySession>(options);
    EXPECT_TRUE(session->wait_for_text("Quit")) << session->screen_text();
    return *session;
  }

  // Types the specification and the description file, with Tab after each, and waits
  // until the list shows first_listed and the box first_line.
  void fill(const std::string& specification, const std::string& descriptions,
            const std::string& first_listed, const std::string& first_line) {
    PtySession& s = *session;
    s.send_keys(specification);
    s.tab();
    ASSERT_TRUE(s.wait_for_text(first_listed)) << s.screen_text();
    s.send_keys(descriptions);
    s.tab();
    ASSERT_TRUE(s.wait_for_text(first_line)) << s.screen_text();
  }

  // Waits for the report that ends the batch to show every one of its lines, closes it and
  // waits for the emptied window.
  void finish(const std::vector<std::string>& report) {
    PtySession& s = *session;
    EXPECT_TRUE(s.wait_for(
        [&](const PtySession& p) {
          const std::string screen = p.screen_text();
          return std::ranges::all_of(report, [&](const std::string& line) {
            return screen.find(line) != std::string::npos;
          });
        },
        kBatchTimeout))
        << s.screen_text();
    s.enter();
    EXPECT_TRUE(s.wait_for([&](const PtySession& p) {
      return p.on_alternate_screen() && p.screen_text().find(report.front()) == std::string::npos &&
             p.row_text(kText2.top).find("ZIP") == std::string::npos;
    })) << s.screen_text();
  }

  void quit() { test_support::quit(*session); }

  test_support::ScratchFolder scratch;
  const fs::path arc = scratch / "ARC";
  std::unique_ptr<PtySession> session;
};

// Back into the specification field and then Go by the mouse: the list is filled and the
// lines loaded a second time, and each archive still gets its own line, once.
TEST_F(TrustedBatchTest, GoingBackBeforeGoListsAndLoadsOnce) {
  make_archive(arc / "a.zip", "a");
  make_archive(arc / "ab.zip", "ab", ZipMaker::kPython);
  make_archive(arc / "a1.zip", "a1");
  make_archive(arc / "b.zip", "b", ZipMaker::kPython);
  write_file(scratch / "DESCS.TXT", "alpha\nbeta\ngamma\ndelta\n");  // as Linux editors write
  PtySession& s = start();
  fill("ARC\\*.ZIP", "DESCS.TXT", "AB.ZIP", "delta");
  s.click(kText2.top, kText2.left + 5);
  s.click(kGo.top + 1, kGo.left + 5);
  finish({"Stamped 4 archives."});

  EXPECT_EQ(description_of(arc / "a.zip"), "alpha");
  EXPECT_EQ(description_of(arc / "a1.zip"), "beta");
  EXPECT_EQ(description_of(arc / "ab.zip"), "gamma");
  EXPECT_EQ(description_of(arc / "b.zip"), "delta");
  quit();
}

// A wrong description file, then the corrected name: the box shows only the right lines.
TEST_F(TrustedBatchTest, ACorrectedFileNameReplacesTheLines) {
  make_archive(arc / "a.zip", "a");
  make_archive(arc / "b.zip", "b", ZipMaker::kPython);
  write_file(scratch / "OLD.TXT", "wrong one\r\nwrong two\r\n");
  write_file(scratch / "NEW.TXT", "right one\nright two");
  PtySession& s = start();
  fill("ARC\\*.ZIP", "OLD.TXT", "B.ZIP", "wrong two");
  s.shift_tab();
  s.end();
  s.send_keys(std::string(7, '\x7f'));
  s.send_keys("NEW.TXT");
  s.tab();
  ASSERT_TRUE(s.wait_for([](const PtySession& p) {
    const std::string screen = p.screen_text();
    return screen.find("right two") != std::string::npos &&
           screen.find("wrong") == std::string::npos;
  })) << s.screen_text();
  s.enter();
  finish({"Stamped 2 archives."});

  EXPECT_EQ(description_of(arc / "a.zip"), "right one");
  EXPECT_EQ(description_of(arc / "b.zip"), "right two");
  quit();
}

// "D:*.ZIP" from a program started elsewhere: the archives of D: are stamped, and nothing
// appears in the starting folder.
TEST_F(TrustedBatchTest, ADrivePrefixStampsTheArchivesOfThatDrive) {
  test_support::ScratchFolder elsewhere;
  make_archive(scratch / "a.zip", "a");
  make_archive(scratch / "b.zip", "b", ZipMaker::kPython);
  write_file(elsewhere / "IDS.TXT", "first\nsecond\n");
  start({}, elsewhere.path());
  fill("D:*.ZIP", "IDS.TXT", "B.ZIP", "second");
  session->enter();
  finish({"Stamped 2 archives."});

  EXPECT_EQ(description_of(scratch / "a.zip"), "first");
  EXPECT_EQ(description_of(scratch / "b.zip"), "second");
  EXPECT_FALSE(fs::exists(scratch / "FILE_ID.DIZ"));
  std::vector<std::string> in_elsewhere;
  for (const auto& entry : fs::directory_iterator(elsewhere.path())) {
    in_elsewhere.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(in_elsewhere, std::vector<std::string>{"IDS.TXT"});
  quit();
}

// An archive the archiver refuses, and one that another program holds for longer than the
// archiver waits, are named in the report; the others are stamped.
TEST_F(TrustedBatchTest, TheReportNamesTheArchivesTheArchiverRefusedOrFoundInUse) {
  make_archive(arc / "a.zip", "a");
  write_file(arc / "b.zip", "this is no ZIP archive\n");
  make_archive(arc / "c.zip", "c", ZipMaker::kPython);
  make_archive(arc / "d.zip", "d");
  const std::string held_before = read_file(arc / "d.zip");
  const int held = open((arc / "d.zip").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  write_file(scratch / "IDS.TXT", "one\ntwo\nthree\nfour\n");
  start();
  fill("D:\\ARC\\*.ZIP", "D:\\IDS.TXT", "D.ZIP", "four");
  session->enter();
  finish({"Stamped 2 of 4 archives.", "B.ZIP: status 12, not a ZIP archive",
          "D.ZIP: status 6, the archive is in use by another program"});
  close(held);
  EXPECT_EQ(description_of(arc / "a.zip"), "one");
  EXPECT_EQ(read_file(arc / "b.zip"), "this is no ZIP archive\n");
  EXPECT_EQ(description_of(arc / "c.zip"), "three");
  EXPECT_EQ(read_file(arc / "d.zip"), held_before);
  quit();
}

// A long-named archive that arrives after the list was filled shifts the generated short
// names: the listed names now lead to other files, which are left alone.
TEST_F(TrustedBatchTest, ANameThatNowLeadsToAnotherFileIsNotStamped) {
  make_archive(arc / "Report 2024 b.zip", "b", ZipMaker::kPython);
  make_archive(arc / "Report 2024 c.zip", "c");
  write_file(scratch / "IDS.TXT", "for b\nfor c\n");
  start();
  fill("D:\\ARC\\*.ZIP", "D:\\IDS.TXT", "REPORT~2.ZIP", "for c");
  make_archive(arc / "Report 2024 a.zip", "a");
  session->enter();
  // Named by their DOS names alone: the host names they lead to now are another file's.
  finish({"Stamped 0 of 2 archives.", "REPORT~1.ZIP: not stamped, another file has taken its name",
          "REPORT~2.ZIP: not stamped, another file has taken its name"});
  for (const char* name : {"Report 2024 a.zip", "Report 2024 b.zip", "Report 2024 c.zip"}) {
    EXPECT_EQ(description_of(arc / name), "<none>") << name;
  }
  quit();
}

// An archive renamed over while the batch runs (here by the interpreter of the first run)
// is not stamped: the file that took its name keeps its content.
TEST_F(TrustedBatchTest, AnArchiveRenamedOverDuringTheBatchIsNotStamped) {
  make_archive(arc / "a.zip", "a");
  make_archive(arc / "b.zip", "b", ZipMaker::kPython);
  make_archive(scratch / "other.zip", "other");
  const std::string other_bytes = read_file(scratch / "other.zip");
  write_file(scratch / "WRAP.SH",
             "#!/bin/sh\n"
             "if [ -e '" +
                 (scratch / "other.zip").string() + "' ]; then mv '" +
                 (scratch / "other.zip").string() + "' '" + (arc / "b.zip").string() +
                 "'; fi\n"
                 "exec '" QUILLET_ZDRIVE "/COMMAND.COM' \"$@\"\n");
  fs::permissions(scratch / "WRAP.SH", fs::perms::owner_all);
  write_file(scratch / "IDS.TXT", "for a\nfor b\n");
  start({"COMSPEC=D:\\WRAP.SH"});
  fill("D:\\ARC\\*.ZIP", "D:\\IDS.TXT", "B.ZIP", "for b");
  session->enter();
  finish({"Stamped 1 of 2 archives.", "B.ZIP: not stamped, another file has taken its name"});
  EXPECT_EQ(description_of(arc / "a.zip"), "for a");
  EXPECT_EQ(read_file(arc / "b.zip"), other_bytes);
  quit();
}

// A FILE_ID.DIZ that is a link to another file, as another user of a shared folder may
// leave one: the batch refuses before it writes or runs anything.
TEST_F(TrustedBatchTest, AFileIdDizThatIsALinkIsRefused) {
  make_archive(arc / "a.zip", "a");
  const std::string archive_bytes = read_file(arc / "a.zip");
  write_file(scratch / "secret", "not to be written");
  fs::permissions(scratch / "secret", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(scratch / "secret", arc / "FILE_ID.DIZ");
  write_file(scratch / "IDS.TXT", "one\n");
  start();
  fill("D:\\ARC\\*.ZIP", "D:\\IDS.TXT", "A.ZIP", "one");
  session->enter();
  ASSERT_TRUE(session->wait_for([](const PtySession& p) {
    const std::string screen = p.screen_text();
    return screen.find("FILE_ID.DIZ in D:\\ARC\\ is a link; remove it.") != std::string::npos &&
           screen.find("Nothing was stamped.") != std::string::npos;
  })) << session->screen_text();
  session->enter();
  EXPECT_EQ(read_file(scratch / "secret"), "not to be written");
  EXPECT_EQ(read_file(arc / "a.zip"), archive_bytes);
  EXPECT_TRUE(fs::is_symlink(arc / "FILE_ID.DIZ"));
  quit();
}

// Ctrl+C while the interpreter runs: the batch says how far it got before *Break*.
TEST_F(TrustedBatchTest, ABreakSaysHowFarTheBatchGot) {
  fs::copy_file(QUILLET_SLOW_INTERPRETER, scratch / "SLOW.EXE");
  write_file(arc / "a.zip", "not looked at");
  write_file(arc / "b.zip", "not looked at");
  write_file(scratch / "IDS.TXT", "one\ntwo\n");
  PtySession& s = start({"COMSPEC=D:\\SLOW.EXE"});
  fill("D:\\ARC\\*.ZIP", "D:\\IDS.TXT", "B.ZIP", "two");
  s.enter();
  ASSERT_TRUE(s.wait_for_text("Slow interpreter running")) << s.screen_text();
  s.ctrl_c();
  ASSERT_TRUE(s.wait_for_text("Press any key to return to system")) << s.screen_text();
  const std::string screen = s.screen_text();
  const std::size_t line = screen.find("Stamped 0 of 2 archives; the break came during A.ZIP.");
  EXPECT_NE(line, std::string::npos) << screen;
  EXPECT_LT(line, screen.find("*Break*")) << screen;
  // Keys typed during the prompt's pause are thrown away: keep pressing.
  const e2e::ExitStatus status = s.press_until_exit("x");
  EXPECT_TRUE(status.exited && status.code == 0) << status.code;
  EXPECT_EQ(s.terminal_problems(), "");
}

}  // namespace
