// PKZIP.EXE in folders that other users may write, through the real archiver, as root and as
// an ordinary user (nobody), with a second user (4242, set by root) planting the files: it
// acts only on the user's own archive and files, only on the file the batch listed, follows
// no link of another user's, never waits on a pipe, keeps out programs that hold either kind
// of lock, and prints no host name raw. Each refusal has its own status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "dos/exit_status.h"
#include "dos/listed_archive.h"
#include "tools/pkzip_fixture.h"

namespace {

using namespace pkzip_testing;
namespace fs = std::filesystem;
using dos::ExitStatus;

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr uid_t kPlanter = 4242;
constexpr uid_t kNobodyUid = test_support::kNobody;

enum class User { kSelf, kNobody };

class PkzipShared : public Pkzip {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || access(kSetpriv, X_OK) != 0) {
      GTEST_SKIP() << "needs root and " << kSetpriv << " to set owners and change user";
    }
    fs::permissions(x_.path(), fs::perms(0755));
    fs::create_directory(shared());
    fs::create_directory(x_ / "private");
    fs::permissions(x_ / "private", fs::perms(0700));
  }

  fs::path shared() const { return x_ / "shared"; }
  uid_t uid(User user) const { return user == User::kSelf ? geteuid() : kNobodyUid; }

  // A.ZIP in SHARED with an old FILE_ID.DIZ, and a newer FILE_ID.DIZ beside it, both the
  // user's.
  void make_stampable(User user) const {
    write_file(shared() / "FILE_ID.DIZ", "old");
    write_file(shared() / "keep.txt", "kept");
    make_archive("shared/A.ZIP", {"shared/keep.txt", "shared/FILE_ID.DIZ"});
    write_file(shared() / "FILE_ID.DIZ", "the new description");
    set_mtime(shared() / "FILE_ID.DIZ", kHeldTime + 60);
    for (const char* name : {"A.ZIP", "FILE_ID.DIZ", "keep.txt"}) {
      EXPECT_EQ(lchown((shared() / name).c_str(), uid(user), uid(user)), 0);
    }
  }

  test_support::Finished stamp(User user, std::vector<std::string> environment = {}) const {
    environment.push_back("DOSDRIVE_X=" + x_.path().string());
    const test_support::RunOptions options{.environment = environment,
                                           .file_size_limit = std::nullopt,
                                           .working_directory = x_.path()};
    const std::vector<std::string> arguments{"-U", "X:\\SHARED\\A.ZIP", "X:\\SHARED\\FILE_ID.DIZ"};
    if (user == User::kSelf) return test_support::run(QUILLET_PKZIP_TEST_EXE, arguments, options);
    std::vector<std::string> wrapped{"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                     reachable_copy()};
    wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
    return test_support::run(kSetpriv, wrapped, options);
  }

  // The test build of the archiver, where every user may run it.
  static std::string reachable_copy() {
    static const test_support::ScratchFolder folder;
    const fs::path copy = folder / "PKZIP.EXE";
    if (!fs::exists(copy)) {
      fs::permissions(folder.path(), fs::perms(0755));
      fs::copy_file(QUILLET_PKZIP_TEST_EXE, copy);
    }
    return copy.string();
  }
};

struct SharedCase {
  const char* label;
  fs::perms folder_mode;
  // Plants what the case needs once the user's A.ZIP and FILE_ID.DIZ are in place; returns
  // environment entries for the run.
  std::function<std::vector<std::string>(const fs::path& shared, const fs::path& x)> plant;
  ExitStatus status;
  std::string said;
};

std::vector<std::string> none(const fs::path&, const fs::path&) {
  return {};
}

const SharedCase kCases[] = {
    {"another user's archive, shared folder", fs::perms(0777),
     [](const fs::path& s, const fs::path&) {
       EXPECT_EQ(chown((s / "A.ZIP").c_str(), kPlanter, kPlanter), 0);
       return std::vector<std::string>{};
     },
     ExitStatus::kArchiverForeignArchive, "belongs to another user (user 4242)"},
    {"another user's archive, sticky shared folder", fs::perms(01777),
     [](const fs::path& s, const fs::path&) {
       EXPECT_EQ(chown((s / "A.ZIP").c_str(), kPlanter, kPlanter), 0);
       return std::vector<std::string>{};
     },
     ExitStatus::kArchiverForeignArchive, "and lies in a folder others may write"},
    {"another user's link to a private archive, shared folder without the sticky bit",
     fs::perms(0777),
     [](const fs::path& s, const fs::path& x) {
       fs::rename(s / "A.ZIP", x / "private/A.ZIP");
       fs::create_symlink(x / "private/A.ZIP", s / "A.ZIP");
       EXPECT_EQ(lchown((s / "A.ZIP").c_str(), kPlanter, kPlanter), 0);
       return std::vector<std::string>{};
     },
     ExitStatus::kArchiverForeignLink, "X:\\SHARED\\A.ZIP is a link that another user made"},
    {"another user's FILE_ID.DIZ", fs::perms(01777),
     [](const fs::path& s, const fs::path&) {
       EXPECT_EQ(chown((s / "FILE_ID.DIZ").c_str(), kPlanter, kPlanter), 0);
       return std::vector<std::string>{};
     },
     ExitStatus::kArchiverForeignFile, "X:\\SHARED\\FILE_ID.DIZ belongs to another user"},
    {"a case twin planted after the batch listed the user's archive", fs::perms(0777),
     [](const fs::path& s, const fs::path&) {
       fs::rename(s / "A.ZIP", s / "a.zip");
       const struct stat listed = status_of(s / "a.zip");
       fs::copy_file(s / "a.zip", s / "A.ZIP");
       return std::vector<std::string>{
           dos::listed_archive_entry(dos::FileIdentity{listed.st_dev, listed.st_ino})};
     },
     ExitStatus::kArchiverNotListed, "is no longer the file that was listed"},
    {"a pipe renamed over the archive", fs::perms(0777),
     [](const fs::path& s, const fs::path&) {
       fs::remove(s / "A.ZIP");
       EXPECT_EQ(mkfifo((s / "A.ZIP").c_str(), 0644), 0);
       EXPECT_EQ(lchown((s / "A.ZIP").c_str(), kPlanter, kPlanter), 0);
       return std::vector<std::string>{};
     },
     ExitStatus::kArchiverNotAFile, "X:\\SHARED\\A.ZIP is not a file"},
    {"a pipe named FILE_ID.DIZ", fs::perms(0777),
     [](const fs::path& s, const fs::path&) {
       fs::remove(s / "FILE_ID.DIZ");
       EXPECT_EQ(mkfifo((s / "FILE_ID.DIZ").c_str(), 0644), 0);
       return std::vector<std::string>{};
     },
     ExitStatus::kArchiverNotAFile, "X:\\SHARED\\FILE_ID.DIZ is not a file"},
    {"the user's own files, shared folder", fs::perms(0777), none, ExitStatus::kSuccess,
     "Updating ZIP: X:\\SHARED\\A.ZIP"},
};

TEST_F(PkzipShared, ActsOnlyOnTheUsersOwnListedFilesAndSaysWhyItRefuses) {
  for (const User user : {User::kSelf, User::kNobody}) {
    for (const SharedCase& c : kCases) {
      SCOPED_TRACE(std::string(c.label) + (user == User::kSelf ? ", as root" : ", as nobody"));
      fs::remove_all(shared());
      fs::remove_all(x_ / "private");
      fs::create_directory(shared());
      fs::create_directory(x_ / "private");
      fs::permissions(x_ / "private", fs::perms(0700));
      make_stampable(user);
      const std::vector<std::string> environment = c.plant(shared(), x_.path());
      fs::permissions(shared(), c.folder_mode);
      const std::string before =
          fs::exists(x_ / "private/A.ZIP")
              ? read_file(x_ / "private/A.ZIP")
              : (fs::is_regular_file(shared() / "A.ZIP") ? read_file(shared() / "A.ZIP")
                                                         : std::string());
      const auto started = std::chrono::steady_clock::now();
      const auto run = stamp(user, environment);
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
      EXPECT_EQ(run.status, dos::status_number(c.status)) << run.output;
      EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
      if (c.status == ExitStatus::kSuccess) continue;
      if (fs::exists(x_ / "private/A.ZIP")) {
        EXPECT_TRUE(read_file(x_ / "private/A.ZIP") == before);
      } else if (fs::is_regular_file(shared() / "A.ZIP")) {
        EXPECT_TRUE(read_file(shared() / "A.ZIP") == before);
      }
    }
  }
}

// A program that holds a POSIX lock on the archive keeps PKZIP out, as one holding flock does.
TEST_F(PkzipShared, APosixLockKeepsTheArchiverOut) {
  make_stampable(User::kSelf);
  const std::string before = read_file(shared() / "A.ZIP");
  const fs::path ready = x_ / "locked";
  const pid_t holder = test_support::start(
      "/usr/bin/env",
      {"python3", "-c",
       "import fcntl, sys, time\n"
       "f = open(sys.argv[1], 'r+b')\n"
       "fcntl.lockf(f, fcntl.LOCK_EX)\n"
       "open(sys.argv[2], 'w').close()\n"
       "time.sleep(30)\n",
       (shared() / "A.ZIP").string(), ready.string()},
      {.environment = {python_path()}, .file_size_limit = std::nullopt, .working_directory = {}},
      x_ / "holder.out");
  for (int tries = 0; tries < 500 && !fs::exists(ready); ++tries) usleep(10000);
  ASSERT_TRUE(fs::exists(ready));
  const auto run = stamp(User::kSelf, {"QUILLET_PKZIP_LOCK_WAIT_S=1"});
  kill(holder, SIGKILL);
  test_support::wait_status(holder);
  EXPECT_EQ(run.status, dos::status_number(ExitStatus::kArchiverInUse)) << run.output;
  EXPECT_NE(run.output.find("X:\\SHARED\\A.ZIP is in use by another program"), std::string::npos)
      << run.output;
  EXPECT_TRUE(read_file(shared() / "A.ZIP") == before);
}

// A host path that holds terminal controls reaches the terminal as "?" marks.
TEST_F(PkzipShared, PrintsHostPathsWithoutTheirControlCharacters) {
  const fs::path drive = x_ / "t\x1b]2;TITLE\x07\x1b[2J";
  fs::create_directory(drive);
  write_file(drive / "FILE_ID.DIZ", "text");
  write_file(drive / ".A.ZIP.pkzip-undo", "not a record");
  make_archive(fs::path(drive.filename()) / "A.ZIP", {fs::path(drive.filename()) / "FILE_ID.DIZ"});
  const auto run = test_support::run(QUILLET_PKZIP_EXE, {"-U", "Y:\\A.ZIP", "Y:\\FILE_ID.DIZ"},
                                     {.environment = {"DOSDRIVE_Y=" + drive.string()},
                                      .file_size_limit = std::nullopt,
                                      .working_directory = x_.path()});
  EXPECT_EQ(run.status, dos::status_number(ExitStatus::kArchiverUndoRecordRefused)) << run.output;
  EXPECT_NE(run.output.find("t?]2;TITLE??[2J/.A.ZIP.pkzip-undo"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.output.find('\x07'), std::string::npos);
}

}  // namespace
