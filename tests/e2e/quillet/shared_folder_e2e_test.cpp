// Batches in folders that other users may write, through the real program, interpreter and
// archiver, run as root and as an ordinary user (nobody), with a second user (4242, set by
// root) planting the files: another user's FILE_ID.DIZ, a planted COMSPEC, a description
// file that is another user's link, and what the user may not write are refused before
// anything is written; another user's link is named in the report with its reason; an
// archive folder swapped for a link during the batch is never followed.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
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

enum class User { kRoot, kOrdinary };

void PrintTo(User user, std::ostream* out) {
  *out << (user == User::kRoot ? "root" : "nobody");
}

bool holds_description(const fs::path& archive) {
  return test_support::run(test_support::host_program("unzip"), {"-Z1", archive.string()}, {})
             .output.find("FILE_ID.DIZ") != std::string::npos;
}

void plant(const fs::path& path) {
  ASSERT_EQ(lchown(path.c_str(), kPlanter, kPlanter), 0) << path;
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
    own(scratch / "private");
    write_own(scratch / "IDS.TXT", "first\nsecond\n");
  }

  uid_t uid() const { return user_ == User::kRoot ? 0 : test_support::kNobody; }

  // Gives a file to the user the program runs as.
  void own(const fs::path& path) const { ASSERT_EQ(lchown(path.c_str(), uid(), uid()), 0) << path; }

  void write_own(const fs::path& path, const std::string& bytes) const {
    write_file(path, bytes);
    own(path);
  }

  // An archive of the user's, made by zip.
  void make_archive(const fs::path& archive, const std::string& inside) const {
    test_support::make_archive(archive, inside);
    own(archive);
  }

  PtySession& start(std::vector<std::string> environment = {},
                    std::vector<std::string> wrapper = {}) {
    e2e::SessionOptions options =
        e2e::on_drive_d(QUILLET_BINARY, scratch.path().string(), std::move(environment));
    options.working_directory = scratch.path().string();
    options.argv.insert(options.argv.begin(), wrapper.begin(), wrapper.end());
    if (user_ == User::kOrdinary) options.in_child = test_support::become_nobody;
    session = std::make_unique<PtySession>(options);
    EXPECT_TRUE(session->wait_for_text("Quit")) << session->screen_text();
    return *session;
  }

  void fill(const std::string& last_listed, const std::string& description_file = "IDS.TXT") {
    PtySession& s = *session;
    s.send_keys("ARC\\*.ZIP");
    s.tab();
    ASSERT_TRUE(s.wait_for_text(last_listed)) << s.screen_text();
    s.send_keys(description_file);
    s.tab();
  }

  void fill_and_go(const std::string& last_listed) {
    fill(last_listed);
    ASSERT_TRUE(session->wait_for_text("second")) << session->screen_text();
    session->enter();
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

  User user_ = User::kRoot;
  test_support::ScratchFolder scratch;
  const fs::path arc = scratch / "ARC";
  std::unique_ptr<PtySession> session;
};

// The same tests as root and as an ordinary user.
class SharedFolderUsersTest : public SharedFolderTest, public ::testing::WithParamInterface<User> {
 protected:
  void SetUp() override {
    user_ = GetParam();
    SharedFolderTest::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Users, SharedFolderUsersTest,
                         ::testing::Values(User::kRoot, User::kOrdinary),
                         [](const ::testing::TestParamInfo<User>& user) {
                           return user.param == User::kRoot ? "AsRoot" : "AsOrdinaryUser";
                         });

TEST_P(SharedFolderUsersTest, AnotherUsersFileIdDizIsRefusedBeforeAnythingIsWritten) {
  // One its owner lets anyone write, and one that nobody else may write.
  struct Planted {
    fs::perms folder;
    fs::perms file;
  };
  for (const Planted planted :
       {Planted{fs::perms(0777), fs::perms(0666)}, Planted{fs::perms(01777), fs::perms(0644)}}) {
    SCOPED_TRACE(static_cast<int>(planted.folder));
    fs::permissions(arc, planted.folder);
    make_archive(arc / "a.zip", "a");
    make_archive(arc / "b.zip", "b");
    write_file(arc / "FILE_ID.DIZ", "theirs");
    plant(arc / "FILE_ID.DIZ");
    fs::permissions(arc / "FILE_ID.DIZ", planted.file);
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

TEST_P(SharedFolderUsersTest, APlantedInterpreterNamedByComspecIsNotRun) {
  make_archive(arc / "a.zip", "a");
  make_archive(arc / "b.zip", "b");
  fs::create_directory(scratch / "PLANT");
  fs::permissions(scratch / "PLANT", fs::perms(0777));
  const fs::path planted = scratch / "PLANT" / "COMMAND.COM";
  write_file(planted, "#!/bin/sh\ntouch \"$(dirname \"$0\")/RAN\"\nexit 0\n");
  fs::permissions(planted, fs::perms(0755));
  plant(planted);
  start({"COMSPEC=D:\\PLANT\\COMMAND.COM"});
  fill_and_go("B.ZIP");
  expect_shown({"(COMSPEC) is not run", "belongs to another user (user 4242).",
                "Set COMSPEC to an interpreter of your own", "Nothing was stamped."});
  close_and_quit();
  EXPECT_FALSE(fs::exists(scratch / "PLANT" / "RAN"));
  EXPECT_FALSE(fs::exists(arc / "FILE_ID.DIZ"));
}

TEST_P(SharedFolderUsersTest, AnotherUsersLinkToAPrivateArchiveIsReportedWithItsReason) {
  make_archive(scratch / "private" / "mine.zip", "private");
  const std::string before = read_file(scratch / "private" / "mine.zip");
  fs::create_symlink(scratch / "private" / "mine.zip", arc / "a.zip");
  plant(arc / "a.zip");
  make_archive(arc / "b.zip", "b");
  start();
  fill_and_go("B.ZIP");
  expect_shown({"Stamped 1 of 2 archives.", "A.ZIP: not stamped, it is a link that another user"});
  close_and_quit();
  EXPECT_TRUE(read_file(scratch / "private" / "mine.zip") == before);
  EXPECT_TRUE(holds_description(arc / "b.zip"));
}

// A planted link to the user's private file, named as the description file, would put its
// lines into archives others may read: it is refused by name, the focus goes back to the
// field, and the user names a file of their own instead.
TEST_P(SharedFolderUsersTest, ADescriptionFileThatIsAnotherUsersLinkIsRefusedByName) {
  write_own(scratch / "private" / "secret.txt", "secret one\nsecret two\n");
  fs::permissions(scratch / "private" / "secret.txt", fs::perms(0600));
  const auto inside = [](const fs::path& archive) {
    return test_support::run(test_support::host_program("unzip"),
                             {"-p", archive.string(), "FILE_ID.DIZ"}, {})
        .output;
  };
  const forms::Rect text3 = e2e::main_window_control(mainfrm::names::kDescriptionFileField);
  for (const fs::perms mode : {fs::perms(0777), fs::perms(01777)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    make_archive(arc / "a.zip", "a");
    make_archive(arc / "b.zip", "b");
    fs::create_directory(scratch / "DROP");
    fs::permissions(scratch / "DROP", mode);
    fs::create_symlink(scratch / "private" / "secret.txt", scratch / "DROP" / "LINKED.TXT");
    plant(scratch / "DROP" / "LINKED.TXT");
    PtySession& s = start();
    fill("B.ZIP", "DROP\\LINKED.TXT");
    expect_shown({"LINKED.TXT is a link that another user (user 4242)", "Ask its owner",
                  "The description file was not loaded."});
    s.enter();
    ASSERT_TRUE(s.wait_for([&](const PtySession& p) {
      return p.cursor().row == text3.top && p.screen_text().find("not loaded") == std::string::npos;
    })) << s.screen_text();
    EXPECT_EQ(s.screen_text().find("secret"), std::string::npos) << s.screen_text();
    s.send_keys(std::string(15, '\x7f') + "IDS.TXT");
    s.tab();
    ASSERT_TRUE(s.wait_for_text("second")) << s.screen_text();
    s.enter();
    expect_shown({"Stamped 2 archives."});
    close_and_quit();
    EXPECT_EQ(inside(arc / "a.zip"), "first");
    EXPECT_EQ(inside(arc / "b.zip"), "second");
    fs::remove_all(scratch / "DROP");
    fs::remove(arc / "a.zip");
    fs::remove(arc / "b.zip");
  }
}

// What the user may not write, and an interpreter that is no program, end nothing: each is
// refused before anything is written, and the program goes on. Root may write whatever it
// likes, so the first rows are an ordinary user's only.
TEST_P(SharedFolderUsersTest, WhatCannotBeWrittenOrRunIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* label;
    bool ordinary_user_only;
    std::function<void()> set_up;
    std::vector<std::string> environment;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"the user's own FILE_ID.DIZ, read-only",
       true,
       [this] {
         fs::permissions(arc, fs::perms(0755));
         own(arc);
         write_own(arc / "FILE_ID.DIZ", "mine");
         fs::permissions(arc / "FILE_ID.DIZ", fs::perms(0444));
       },
       {},
       "FILE_ID.DIZ in D:\\ARC\\ may not be read and written by you"},
      {"a folder of another user's",
       true,
       [this] {
         fs::permissions(arc, fs::perms(0755));
         plant(arc);
       },
       {},
       "You may not write the archive directory D:\\ARC\\"},
      {"a folder of another user's that holds the user's FILE_ID.DIZ",
       true,
       [this] {
         fs::permissions(arc, fs::perms(0755));
         plant(arc);
         write_own(arc / "FILE_ID.DIZ", "mine");
       },
       {},
       "You may not write the archive directory D:\\ARC\\"},
      {"COMSPEC naming a text file of the user's",
       false,
       [this] {
         fs::create_directory(scratch / "BIN");
         own(scratch / "BIN");
         write_own(scratch / "BIN" / "NOTES.TXT", "just notes\n");
         fs::permissions(scratch / "BIN" / "NOTES.TXT", fs::perms(0755));
       },
       {"COMSPEC=D:\\BIN\\NOTES.TXT"},
       "The command interpreter D:\\BIN\\NOTES.TXT (COMSPEC) is not a program."},
  };
  for (const Case& c : cases) {
    if (c.ordinary_user_only && user_ == User::kRoot) continue;
    SCOPED_TRACE(c.label);
    fs::remove_all(arc);
    fs::remove_all(scratch / "BIN");
    fs::create_directory(arc);
    fs::permissions(arc, fs::perms(0777));
    make_archive(arc / "a.zip", "a");
    make_archive(arc / "b.zip", "b");
    c.set_up();
    const std::string description_before =
        fs::exists(arc / "FILE_ID.DIZ") ? read_file(arc / "FILE_ID.DIZ") : "(none)";
    start(c.environment);
    fill_and_go("B.ZIP");
    expect_shown({c.said, "Nothing was stamped."});
    close_and_quit();
    EXPECT_EQ(fs::exists(arc / "FILE_ID.DIZ") ? read_file(arc / "FILE_ID.DIZ") : "(none)",
              description_before);
    EXPECT_FALSE(holds_description(arc / "a.zip"));
    EXPECT_FALSE(holds_description(arc / "b.zip"));
  }
}

// The archive folder renamed and replaced by another user's link into a private folder
// during the batch: between two archives, and after the second FILE_ID.DIZ is written but
// before the interpreter runs. strace holds the batch at that moment, and a watcher makes
// the swap as soon as the file it waits for is closed; the link is never followed.
TEST_P(SharedFolderUsersTest, AnArchiveFolderSwappedDuringTheBatchIsNeverFollowed) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  struct Moment {
    const char* label;
    const char* closed;    // the name in ARC whose closing after a write starts the swap
    const char* holding;   // what it holds then, empty for anything
    const char* traced;    // the call strace holds the batch at
    const char* injected;  // and how: the program waits for the interpreter's answer in
                           // recvmsg, and sends it each run in sendmsg
    const char* said;      // the report's reason for B.ZIP
  };
  const Moment moments[] = {
      {"between two archives", "a.zip", "", "recvmsg", "inject=recvmsg:delay_exit=1500000",
       "renamed or replaced"},
      {"after FILE_ID.DIZ is written", "FILE_ID.DIZ", "second", "sendmsg",
       "inject=sendmsg:delay_enter=1500000",
       "B.ZIP: status 14, a link on its path was made by another user"},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.label);
    fs::remove_all(arc);
    fs::remove_all(scratch / "ARC.OLD");
    fs::remove_all(scratch / "private");
    fs::create_directory(arc);
    fs::permissions(arc, fs::perms(0777));
    fs::create_directory(scratch / "private");
    fs::permissions(scratch / "private", fs::perms(0700));
    own(scratch / "private");
    make_archive(arc / "a.zip", "a");
    make_archive(arc / "b.zip", "b");
    make_archive(scratch / "private" / "b.zip", "private b");
    write_own(scratch / "private" / "FILE_ID.DIZ", "the user's own");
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
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          if (event->len == 0 || std::string(event->name) != moment.closed) continue;
          if (*moment.holding != '\0' && read_file(arc / moment.closed) != moment.holding) {
            continue;
          }
          fs::rename(arc, scratch / "ARC.OLD");
          fs::create_symlink(scratch / "private", arc);
          [[maybe_unused]] const int owned = ::lchown(arc.c_str(), kPlanter, kPlanter);
          return;
        }
      }
    });
    start({}, {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
               std::string("trace=") + moment.traced, "-e", moment.injected});
    fill_and_go("B.ZIP");
    expect_shown({"Stamped 1 of 2 archives.", moment.said});
    close_and_quit();
    swapper.join();
    close(watch);
    EXPECT_EQ(read_file(scratch / "private" / "FILE_ID.DIZ"), "the user's own");
    EXPECT_TRUE(read_file(scratch / "private" / "b.zip") == private_before);
    EXPECT_TRUE(holds_description(scratch / "ARC.OLD" / "a.zip"));
    EXPECT_FALSE(holds_description(scratch / "ARC.OLD" / "b.zip"));
    fs::remove(arc);
  }
}

// A blank at the end of the archive folder's name would split the command line there: the
// batch refuses it before anything is written, whoever runs it.
TEST_F(SharedFolderTest, ABlankAtTheEndOfTheArchiveFolderIsRefusedBeforeAnythingIsWritten) {
  make_archive(arc / "a.zip", "a");
  make_archive(arc / "b.zip", "b");
  PtySession& s = start();
  s.send_keys("ARC \\*.ZIP");
  s.tab();
  ASSERT_TRUE(s.wait_for_text("B.ZIP")) << s.screen_text();
  s.send_keys("IDS.TXT");
  s.tab();
  ASSERT_TRUE(s.wait_for_text("second")) << s.screen_text();
  s.enter();
  expect_shown({"The archive directory \"ARC \\\" holds a blank,",
                "at which the command line would be split.", "Nothing was stamped."});
  close_and_quit();
  EXPECT_FALSE(fs::exists(arc / "FILE_ID.DIZ"));
  EXPECT_FALSE(holds_description(arc / "a.zip"));
  EXPECT_FALSE(holds_description(arc / "b.zip"));
}

}  // namespace
