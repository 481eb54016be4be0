// Batches in folders that other users may write, through the real program, interpreter and
// archiver, run as root with a second user (4242, set by root) planting the files: another
// user's FILE_ID.DIZ and a planted COMSPEC are refused before anything is written, another
// user's link is named in the report with its reason, and an archive folder swapped for
// a link between two archives ends the batch.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness/form_cells.h"
#include "harness/pty_session.h"
#include "mainfrm/names.h"
#include "support/scratch.h"
#include "support/zip_archives.h"

namespace {

namespace fs = std::filesystem;
using e2e::PtySession;
using test_support::read_file;
using test_support::write_file;

constexpr uid_t kPlanter = 4242;
constexpr std::chrono::seconds kBatchTimeout{40};

using test_support::make_archive;

bool holds_description(const fs::path& archive) {
  return test_support::run(test_support::host_program("unzip"), {"-Z1", archive.string()}, {})
             .output.find("FILE_ID.DIZ") != std::string::npos;
}

class SharedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give the planted files another owner";
    fs::permissions(scratch.path(), fs::perms(0777));
    fs::create_directory(arc);
    fs::permissions(arc, fs::perms(0777));
    fs::create_directory(scratch / "private");
    fs::permissions(scratch / "private", fs::perms(0700));
    write_file(scratch / "IDS.TXT", "first\nsecond\n");
  }

  PtySession& start(std::vector<std::string> environment = {},
                    std::vector<std::string> wrapper = {}) {
    e2e::SessionOptions options =
        e2e::on_drive_d(QUILLET_BINARY, scratch.path().string(), std::move(environment));
    options.working_directory = scratch.path().string();
    options.argv.insert(options.argv.begin(), wrapper.begin(), wrapper.end());
    session = std::make_unique<PtySession>(options);
    EXPECT_TRUE(session->wait_for_text("Quit")) << session->screen_text();
    return *session;
  }

  void fill_and_go(const std::string& last_listed) {
    PtySession& s = *session;
    s.send_keys("ARC\\*.ZIP");
    s.tab();
    ASSERT_TRUE(s.wait_for_text(last_listed)) << s.screen_text();
    s.send_keys("IDS.TXT");
    s.tab();
    ASSERT_TRUE(s.wait_for_text("second")) << s.screen_text();
    s.enter();
  }

  // Waits until the screen shows every text.
  void expect_shown(const std::vector<std::string>& texts) {
    EXPECT_TRUE(session->wait_for(
        [&](const PtySession& p) {
          const std::string screen = p.screen_text();
          for (const std::string& text : texts) {
            if (screen.find(text) == std::string::npos) return false;
          }
          return true;
        },
        kBatchTimeout))
        << session->screen_text();
  }

  void close_and_quit() {
    session->enter();
    session->alt('q');
    const e2e::ExitStatus status = session->wait_exit();
    EXPECT_TRUE(status.exited && status.code == 0) << status.code;
  }

  test_support::ScratchFolder scratch;
  const fs::path arc = scratch / "ARC";
  std::unique_ptr<PtySession> session;
};

TEST_F(SharedFolderTest, AnotherUsersFileIdDizIsRefusedBeforeAnythingIsWritten) {
  for (const fs::perms mode : {fs::perms(0777), fs::perms(01777)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    fs::permissions(arc, mode);
    make_archive(arc / "a.zip", "a");
    make_archive(arc / "b.zip", "b");
    write_file(arc / "FILE_ID.DIZ", "theirs");
    ASSERT_EQ(chown((arc / "FILE_ID.DIZ").c_str(), kPlanter, kPlanter), 0);
    fs::permissions(arc / "FILE_ID.DIZ", fs::perms(0666));
    start();
    fill_and_go("B.ZIP");
    expect_shown({"user 4242", "Nothing was stamped."});
    close_and_quit();
    EXPECT_EQ(read_file(arc / "FILE_ID.DIZ"), "theirs");
    EXPECT_FALSE(holds_description(arc / "a.zip"));
    EXPECT_FALSE(holds_description(arc / "b.zip"));
    fs::remove(arc / "a.zip");
    fs::remove(arc / "b.zip");
    fs::remove(arc / "FILE_ID.DIZ");
  }
}

TEST_F(SharedFolderTest, APlantedInterpreterNamedByComspecIsNotRun) {
  make_archive(arc / "a.zip", "a");
  make_archive(arc / "b.zip", "b");
  fs::create_directory(scratch / "PLANT");
  fs::permissions(scratch / "PLANT", fs::perms(0777));
  const fs::path planted = scratch / "PLANT" / "COMMAND.COM";
  write_file(planted, "#!/bin/sh\ntouch \"$(dirname \"$0\")/RAN\"\nexit 0\n");
  fs::permissions(planted, fs::perms(0755));
  ASSERT_EQ(chown(planted.c_str(), kPlanter, kPlanter), 0);
  start({"COMSPEC=D:\\PLANT\\COMMAND.COM"});
  fill_and_go("B.ZIP");
  expect_shown({"(COMSPEC) is not run", "Nothing was stamped."});
  close_and_quit();
  EXPECT_FALSE(fs::exists(scratch / "PLANT" / "RAN"));
  EXPECT_FALSE(fs::exists(arc / "FILE_ID.DIZ"));
}

TEST_F(SharedFolderTest, AnotherUsersLinkToAPrivateArchiveIsReportedWithItsReason) {
  make_archive(scratch / "private" / "mine.zip", "private");
  const std::string before = read_file(scratch / "private" / "mine.zip");
  fs::create_symlink(scratch / "private" / "mine.zip", arc / "a.zip");
  ASSERT_EQ(lchown((arc / "a.zip").c_str(), kPlanter, kPlanter), 0);
  make_archive(arc / "b.zip", "b");
  start();
  fill_and_go("B.ZIP");
  expect_shown({"Stamped 1 of 2 archives.", "A.ZIP: not stamped, it is a link that another user"});
  close_and_quit();
  EXPECT_TRUE(read_file(scratch / "private" / "mine.zip") == before);
  EXPECT_TRUE(holds_description(arc / "b.zip"));
}

// The archive folder renamed and replaced by a link into a private folder once the first
// archive is stamped: the batch ends there. strace holds the batch for a moment after each
// run, so that the swap lands between the two archives every time.
TEST_F(SharedFolderTest, AnArchiveFolderSwappedDuringTheBatchEndsIt) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  make_archive(arc / "a.zip", "a");
  make_archive(arc / "b.zip", "b");
  make_archive(scratch / "private" / "b.zip", "private b");
  write_file(scratch / "private" / "FILE_ID.DIZ", "the user's own");
  const std::string private_before = read_file(scratch / "private" / "b.zip");
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, arc.c_str(), IN_CLOSE_WRITE), 0);
  std::thread swapper([&] {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = read(watch, buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string(event->name) == "a.zip") {
          fs::rename(arc, scratch / "ARC.OLD");
          fs::create_symlink(scratch / "private", arc);
          [[maybe_unused]] const int owned = ::lchown(arc.c_str(), kPlanter, kPlanter);
          return;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  });
  start({}, {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=wait4", "-e",
             "inject=wait4:delay_exit=1500000"});
  fill_and_go("B.ZIP");
  expect_shown({"Stamped 1 of 2 archives.", "renamed or replaced"});
  close_and_quit();
  swapper.join();
  close(watch);
  EXPECT_EQ(read_file(scratch / "private" / "FILE_ID.DIZ"), "the user's own");
  EXPECT_TRUE(read_file(scratch / "private" / "b.zip") == private_before);
  EXPECT_TRUE(holds_description(scratch / "ARC.OLD" / "a.zip"));
}

}  // namespace
