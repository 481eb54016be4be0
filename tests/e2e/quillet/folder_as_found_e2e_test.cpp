// The batch leaves the archive folder's FILE_ID.DIZ as it found it: the user's own file is
// back, the same file with its bytes, mode and times, when the batch ends normally, by a
// refusal, by Break or by SIGTERM, and on the next start after the program was killed; a
// folder without one keeps none. A second batch over a folder that one is stamping refuses
// before it writes anything, and every archive gets the line it was paired with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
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
using test_support::quit;

// Its row is where start() looks for the typed file name before it tabs on.
const forms::Rect kText3 = e2e::main_window_control(mainfrm::names::kDescriptionFileField);

// The user's own FILE_ID.DIZ, as a Linux editor writes it.
const std::string kUsersFile = "My folder of archives\nkept since 2001\n";
// The two names sort in the order of the lines in ids.txt, so the first line belongs to kFirst.
// start() waits for FIRST in capitals, as the list's DOS name shows it, so a new name here needs
// that beginning too.
constexpr const char* kFirst = "first archive of the year.zip";
constexpr const char* kSecond = "second archive of the year.zip";

// What has to be equal before and after a batch for the file to count as the same one.
struct FileFacts {
  std::string bytes;
  mode_t mode = 0;
  timespec modified{};
  // Tells the original file moved back from a new file written with the same bytes, mode and
  // times.
  ino_t inode = 0;
};

// A failed stat is recorded as a test failure but does not stop the caller, which then gets zeros
// for mode, time and inode.
FileFacts facts_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return FileFacts{test_support::read_file(path), status.st_mode, status.st_mtim, status.st_ino};
}

class FolderAsFoundTest : public ::testing::Test {
 protected:
  // The checks here are EXPECT because ASSERT returns from the function, which a constructor does
  // not allow.
  FolderAsFoundTest() {
    ::unsetenv("COMSPEC");  // the program's start-up supplies Z:\COMMAND.COM
    // The archive folder is drive D:, so the copy can be named as COMSPEC=D:\SLOW.EXE by the tests
    // that must hold a batch halfway.
    fs::copy_file(QUILLET_SLOW_INTERPRETER, scratch / "SLOW.EXE");
    std::string problem;
    EXPECT_TRUE(test_support::make_zip_archive(scratch / kFirst, "one",
                                               test_support::ZipMaker::kZip, &problem))
        << problem;
    EXPECT_TRUE(test_support::make_zip_archive(scratch / kSecond, "two",
                                               test_support::ZipMaker::kPython, &problem))
        << problem;
    test_support::write_file(scratch / "ids.txt", "First line\nSecond line\n");
    // One line for two archives: the mismatch that makes the batch refuse.
    test_support::write_file(scratch / "one.txt", "Only one line\n");
    // Shares no line with ids.txt, so a stamped archive shows which of two batches wrote to it.
    test_support::write_file(scratch / "other.txt", "Other first line\nOther second line\n");
  }

  // Call it before start(), since it records in before what expect_users_file_back() compares
  // with. An ASSERT that fails here leaves only this helper, and the test goes on.
  void keep_users_file() {
    const fs::path diz = scratch / "FILE_ID.DIZ";
    test_support::write_file(diz, kUsersFile);
    ::chmod(diz.c_str(), 0640);
    // Access time first, then modification time; only the second is compared. Its nanoseconds are
    // not zero, so a file given back with its time cut to whole seconds fails.
    const timespec times[2] = {{978'307'200, 123'456'789}, {978'307'200, 987'654'321}};
    // Comes after the write, which would set the modification time anew.
    ASSERT_EQ(::utimensat(AT_FDCWD, diz.c_str(), times, 0), 0);
    before = facts_of(diz);
  }

  // The same file as before the batch, and no copy of it left beside it.
  void expect_users_file_back() {
    const FileFacts after = facts_of(scratch / "FILE_ID.DIZ");
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
    EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
    EXPECT_EQ(after.inode, before.inode);
    // The iterator lists dot files as well, so a kept copy whose name begins with .quillet is
    // found here.
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".quillet")) << entry.path();
    }
  }

  // Every session of one test gets the same state folder, so a later start sees the state an
  // earlier one left, and the tester's own state folder stays out of it.
  std::vector<std::string> environment(const std::vector<std::string>& more) const {
    std::vector<std::string> all = {"XDG_STATE_HOME=" + state.path().string()};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

  // Starts the program over the archives and loads the description file; Go has the focus.
  std::unique_ptr<PtySession> start(const std::string& description_file,
                                    const std::vector<std::string>& more = {}) {
    // The function returns a value, so it can't use ASSERT: after a failed wait it goes on and
    // still hands back the session.
    auto session = std::make_unique<PtySession>(
        e2e::on_drive_d(QUILLET_BINARY, scratch.path().string(), environment(more)));
    PtySession& s = *session;
    EXPECT_TRUE(s.wait_for_text("Quit")) << s.screen_text();
    s.send_keys("D:\\*.ZIP");
    s.tab();
    // The list must be filled before the next keys are sent.
    EXPECT_TRUE(s.wait_for_text("FIRST")) << s.screen_text();
    s.send_keys(description_file);
    EXPECT_TRUE(s.wait_for_row(kText3.top, description_file)) << s.screen_text();
    s.tab();
    // Leaving Text3 loads the file. All three description files hold the word "line" in small
    // letters, which the typed name does not; a new file needs it too.
    EXPECT_TRUE(s.wait_for_text("line")) << s.screen_text();
    return session;
  }

  // While this text shows, the batch is stopped between writing FILE_ID.DIZ and finishing the
  // archive, the moment the interrupting tests need.
  static bool interpreter_waits(const PtySession& p) {
    return p.screen_text().find("Slow interpreter running") != std::string::npos;
  }

  test_support::ScratchFolder scratch;
  test_support::ScratchFolder state;
  FileFacts before;
};

TEST_F(FolderAsFoundTest, TheUsersFileIsBackAfterTheBatchAndEachArchiveHoldsItsLine) {
  keep_users_file();
  auto s = start("D:\\IDS.TXT");
  s->alt('g');
  ASSERT_TRUE(s->wait_for_text("Stamped 2 archives.", std::chrono::seconds(30)))
      << s->screen_text();
  expect_users_file_back();
  EXPECT_EQ(test_support::description_in(scratch / kFirst), "First line");
  EXPECT_EQ(test_support::description_in(scratch / kSecond), "Second line");
  s->enter();
  quit(*s);
}

TEST_F(FolderAsFoundTest, AFolderWithoutOneKeepsNone) {
  auto s = start("D:\\IDS.TXT");
  s->alt('g');
  ASSERT_TRUE(s->wait_for_text("Stamped 2 archives.", std::chrono::seconds(30)))
      << s->screen_text();
  EXPECT_FALSE(fs::exists(scratch / "FILE_ID.DIZ"));
  EXPECT_EQ(test_support::description_in(scratch / kSecond), "Second line");
  s->enter();
  quit(*s);
}

TEST_F(FolderAsFoundTest, ARefusedBatchLeavesTheUsersFileUntouched) {
  keep_users_file();
  auto s = start("D:\\ONE.TXT");
  s->alt('g');
  ASSERT_TRUE(s->wait_for_text("Nothing was stamped.")) << s->screen_text();
  expect_users_file_back();
  // description_in() gives this text for an archive that holds no FILE_ID.DIZ.
  EXPECT_EQ(test_support::description_in(scratch / kFirst), "<none>");
  s->enter();
  quit(*s);
}

// A batch that ends while the interpreter runs: how it is ended and the exit it gives.
struct EndingCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  bool by_break;  // Ctrl+C; else SIGTERM
  int status;
};

class EndedBatch : public FolderAsFoundTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndedBatch, GivesTheUsersFileBack) {
  keep_users_file();
  auto s = start("D:\\IDS.TXT", {"COMSPEC=D:\\SLOW.EXE"});
  s->alt('g');
  ASSERT_TRUE(s->wait_for(interpreter_waits)) << s->screen_text();
  // Shows that the user's file really is displaced at this point; otherwise its return would prove
  // nothing.
  EXPECT_EQ(test_support::read_file(scratch / "FILE_ID.DIZ"), "First line");
  if (GetParam().by_break) {
    s->ctrl_c();
    ASSERT_TRUE(s->wait_for_text("Press any key")) << s->screen_text();
    // The file is back while the program still waits for a key, not only once it has exited.
    expect_users_file_back();
  } else {
    // Sent before GO is written: the other way round, the interpreter could end and the batch move
    // on before the signal arrives.
    s->send_signal(SIGTERM);
    // The program acts on it once the interpreter has ended.
    test_support::write_file(scratch / "GO", "");
  }
  const e2e::ExitStatus status = GetParam().by_break ? s->press_until_exit(" ") : s->wait_exit();
  // SIGTERM must lead to an orderly exit with code 128 + 15 = 143, not to death by the signal,
  // which would leave exited false.
  EXPECT_TRUE(status.exited && status.code == GetParam().status)
      << status.code << " " << status.signal << "\n"
      << s->screen_text();
  expect_users_file_back();
}

INSTANTIATE_TEST_SUITE_P(FolderAsFound, EndedBatch,
                         ::testing::Values(EndingCase{"Break", true, 0},
                                           EndingCase{"Sigterm", false, 128 + SIGTERM}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FolderAsFoundTest, TheNextStartGivesBackWhatAKilledBatchKept) {
  keep_users_file();
  {
    auto s = start("D:\\IDS.TXT", {"COMSPEC=D:\\SLOW.EXE"});
    s->alt('g');
    ASSERT_TRUE(s->wait_for(interpreter_waits)) << s->screen_text();
    // SIGKILL can't be caught, so the program has no chance to give the file back itself.
    s->send_signal(SIGKILL);
    EXPECT_EQ(s->wait_exit().signal, SIGKILL);
    // The interpreter outlives the killed program; GO lets it end.
    test_support::write_file(scratch / "GO", "");
  }
  // The stamped line is still in place, so the return checked below is the work of the next start.
  EXPECT_EQ(test_support::read_file(scratch / "FILE_ID.DIZ"), "First line");

  PtySession s(e2e::on_drive_d(QUILLET_BINARY, scratch.path().string(), environment({})));
  ASSERT_TRUE(s.wait_for_text("Your FILE_ID.DIZ in D:\\ is back from a batch that was stopped."))
      << s.screen_text();
  expect_users_file_back();
  s.enter();
  ASSERT_TRUE(s.wait_for([](const PtySession& p) {
    return p.screen_text().find("is back from") == std::string::npos;
  })) << s.screen_text();
  quit(s);
  // Told once: the next start says nothing.
  PtySession again(e2e::on_drive_d(QUILLET_BINARY, scratch.path().string(), environment({})));
  ASSERT_TRUE(again.wait_for_text("Quit")) << again.screen_text();
  // Absence can't be waited for, so the screen gets time in which a late message would appear.
  again.settle(std::chrono::milliseconds(300));
  EXPECT_EQ(again.screen_text().find("is back from"), std::string::npos) << again.screen_text();
  quit(again);
}

TEST_F(FolderAsFoundTest, ASecondBatchOverTheFolderRefusesAndEachArchiveGetsItsOwnLine) {
  keep_users_file();
  // With SLOW_INTERPRETER_THEN the slow interpreter hands over to the real one after GO, so this
  // batch goes on to stamp the archives.
  const std::string interpreter = std::string(QUILLET_ZDRIVE) + "/COMMAND.COM";
  auto first =
      start("D:\\IDS.TXT", {"COMSPEC=D:\\SLOW.EXE", "SLOW_INTERPRETER_THEN=" + interpreter});
  first->alt('g');
  // The second batch must start while the first is held, or there is no overlap to refuse.
  ASSERT_TRUE(first->wait_for(interpreter_waits)) << first->screen_text();

  auto second = start("D:\\OTHER.TXT");
  second->alt('g');
  ASSERT_TRUE(second->wait_for_text("Another Quillet is stamping in D:\\; nothing was stamped."))
      << second->screen_text();
  // The refused batch has not overwritten the line that the first is about to stamp.
  EXPECT_EQ(test_support::read_file(scratch / "FILE_ID.DIZ"), "First line");
  second->enter();
  quit(*second);

  // Written only after the second program has quit, so the first was held through the whole
  // refusal.
  test_support::write_file(scratch / "GO", "");
  ASSERT_TRUE(first->wait_for_text("Stamped 2 archives.", std::chrono::seconds(30)))
      << first->screen_text();
  EXPECT_EQ(test_support::description_in(scratch / kFirst), "First line");
  EXPECT_EQ(test_support::description_in(scratch / kSecond), "Second line");
  expect_users_file_back();
  first->enter();
  quit(*first);
}

}  // namespace
