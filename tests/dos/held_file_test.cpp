// A folder's FILE_ID.DIZ held for a batch: one hold per folder, and the user's own file
// back as it was (or none) by every way the program ends, by the next start after a kill,
// and by the next batch there when no record could be kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dos/error.h"
#include "dos/fatal.h"
#include "dos/held_file.h"
#include "dos/host_walk.h"
#include "support/scratch.h"
#include "support/temp_drive.h"

namespace {

namespace fs = std::filesystem;

const dos::Text kName("FILE_ID.DIZ");
const dos::Text kDirectory("C:\\");
constexpr const char* kUsersFile = "the folder's own description\n";

class HeldFileTest : public ::testing::Test {
 protected:
  // Points the state folder at a scratch one, so that records of holds stay out of the user's own;
  // child processes of the exit tests inherit it.
  HeldFileTest() { ::setenv("XDG_STATE_HOME", state.path().c_str(), 1); }
  ~HeldFileTest() override { ::unsetenv("XDG_STATE_HOME"); }

  dos::HostFd folder() const { return dos::open_host_folder(drive.root()); }
  fs::path diz() const { return drive.root() / "FILE_ID.DIZ"; }

  // Gives the file a mode and times that a newly made file would not have, down to the
  // nanoseconds, and notes its status last, once they are set.
  void keep_users_file() {
    drive.file("FILE_ID.DIZ", kUsersFile);
    ::chmod(diz().c_str(), 0600);
    const timespec times[2] = {{1'000'000'000, 5}, {1'000'000'000, 7}};
    ::utimensat(AT_FDCWD, diz().c_str(), times, 0);
    ::stat(diz().c_str(), &before);
  }
  void expect_users_file_back() const {
    struct stat after {};
    ASSERT_EQ(::stat(diz().c_str(), &after), 0);
    EXPECT_EQ(test_support::read_file(diz()), kUsersFile);
    // The same inode shows that the very file came back, not a copy with equal contents.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Nothing else may lie in the folder, neither the working file nor the user's file under
    // another name.
    EXPECT_EQ(entries(), (std::vector<std::string>{"FILE_ID.DIZ"}));
  }
  // Directory order is unspecified, so this suits only expectations of at most one name, as here.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(drive.root())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // A hold of the folder that writes the working file, then ends as end says.
  void hold_and(const std::function<void()>& end) const {
    // If end returns, the destructor gives the file back; if end exits the process, this local is
    // not destroyed and the exit path has to do it.
    dos::HeldFile held(folder(), kDirectory, kName);
    test_support::write_file(diz(), "an archive's line");
    end();
  }

  dos::testing::TempDrive drive;
  test_support::ScratchFolder state;
  struct stat before {};
};

TEST_F(HeldFileTest, OneHoldPerFolderAndTheUsersFileBackWhenItEnds) {
  keep_users_file();
  {
    dos::HeldFile held(folder(), kDirectory, kName);
    ASSERT_FALSE(held.busy());
    EXPECT_EQ(test_support::read_file(diz()), "");  // the working file, the user's aside
    // Both holds are in one process, each with a folder descriptor of its own, and must still
    // exclude one another.
    dos::HeldFile second(folder(), kDirectory, kName);
    EXPECT_TRUE(second.busy());
    test_support::write_file(diz(), "an archive's line");
    // Ends the hold before the object dies, which is why the third hold is not busy. The
    // destructor of held runs later and must not disturb the file again, as the check after the
    // block confirms.
    held.give_back();
    expect_users_file_back();
    dos::HeldFile third(folder(), kDirectory, kName);
    EXPECT_FALSE(third.busy());
  }
  expect_users_file_back();
  // No record of the hold may remain, or a later start would act on it.
  EXPECT_TRUE(fs::is_empty(state / "quillet" / "kept"));
}

TEST_F(HeldFileTest, WithoutAFileOfTheUsersTheWorkingOneGoes) {
  // An end that does nothing leaves the work to the destructor.
  hold_and([] {});
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

// One way to end the program, with the exit status expected of it; what labels a failure.
struct Ending {
  const char* what;
  std::function<void()> end;
  int status;
};

TEST_F(HeldFileTest, EveryWayTheProgramEndsGivesTheFileBack) {
  const Ending endings[] = {
      {"fatal error",
       [] { dos::fatal_error(dos::RuntimeError(dos::ErrorCode::kDiskFull), "MAINFRM", "go"); },
       255},
      {"Break", [] { dos::break_exit("Stamped 0 of 1 archive."); }, 0},
      {"SIGTERM", [] { dos::terminate_exit(SIGTERM); }, 128 + SIGTERM},
  };
  for (const Ending& ending : endings) {
    // Set up anew in each round, so that the noted status belongs to the file of this round.
    keep_users_file();
    // The hold lives and ends in a child process; this process then looks at the folder it left.
    // For SIGTERM the status is 128 + 15 = 143.
    EXPECT_EXIT(hold_and(ending.end), ::testing::ExitedWithCode(ending.status), "") << ending.what;
    expect_users_file_back();
  }
}

TEST_F(HeldFileTest, TheNextStartGivesBackWhatAKilledHoldKept) {
  keep_users_file();
  // _Exit runs neither destructors nor exit handlers, so the folder stays as a kill would leave
  // it. The 9 is an ordinary exit status here, not a signal.
  EXPECT_EXIT(hold_and([] { std::_Exit(9); }), ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(test_support::read_file(diz()), "an archive's line");
  EXPECT_EQ(
      dos::give_back_after_crash(),
      std::vector<std::string>{"Your FILE_ID.DIZ in C:\\ is back from a batch that was stopped."});
  expect_users_file_back();
  // The first call used up the record, so a second finds nothing to report.
  EXPECT_EQ(dos::give_back_after_crash(), std::vector<std::string>{});
  // Without a file of the user's, the working one is removed.
  fs::remove(diz());
  // This time the hold finds no file to set aside, and the recovery must remove the working file
  // instead of bringing one back.
  EXPECT_EXIT(hold_and([] { std::_Exit(9); }), ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(
      dos::give_back_after_crash(),
      std::vector<std::string>{"The FILE_ID.DIZ that a stopped batch left in C:\\ is removed."});
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

// A relative state path and no HOME leave no place for a record, so recovery at the next start has
// nothing to go by.
TEST_F(HeldFileTest, WithoutARecordTheNextHoldThereGivesTheFileBackFirst) {
  keep_users_file();
  ::setenv("XDG_STATE_HOME", "relative/not/used", 1);
  const char* home = std::getenv("HOME");
  // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
  const std::string saved_home = home != nullptr ? home : "";
  ::unsetenv("HOME");
  EXPECT_EXIT(hold_and([] { std::_Exit(9); }), ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(dos::give_back_after_crash(), std::vector<std::string>{});
  {
    // This hold must first bring back the user's file that the killed one set aside, then take its
    // own; otherwise it would take the leftover working file for the user's.
    dos::HeldFile held(folder(), kDirectory, kName);
    ASSERT_FALSE(held.busy());
  }
  if (!saved_home.empty()) ::setenv("HOME", saved_home.c_str(), 1);
  expect_users_file_back();
}

}  // namespace
