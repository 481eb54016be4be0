#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <tuple>

#include "dos/files.h"
#include "dos/host_errors.h"
#include "dos/pinned_folder.h"
#include "support/scratch.h"
#include "support/temp_drive.h"

namespace dos {
namespace {

using testing::error_of;
using testing::TempDrive;

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HostErrors, OneTable) {
  const std::pair<int, int> cases[] = {{ENOENT, 76}, {ENOTDIR, 76},     {EACCES, 75},  {EPERM, 75},
                                       {EISDIR, 75}, {EWOULDBLOCK, 70}, {ETXTBSY, 70}, {ENOSPC, 61},
                                       {EDQUOT, 61}, {EFBIG, 61},       {EMFILE, 67},  {ENFILE, 67},
                                       {EIO, 75}};
  for (const auto& [host, number] : cases) {
    EXPECT_EQ(static_cast<int>(host_error(host)), number) << host;
  }
}

class Files : public ::testing::Test {
 protected:
  TempDrive temp_;
};

TEST_F(Files, ReadsWindowsWithNulFill) {
  temp_.file("descs.txt", "a\r\nb");
  File file = File::open("\\DESCS.TXT", IfMissing::kFail);
  EXPECT_FALSE(file.read_only());
  EXPECT_EQ(file.length(), 4);
  EXPECT_EQ(file.read(1, 6), Text(std::string("a\r\nb\0\0", 6)));
  EXPECT_EQ(file.read(4, 2), Text(std::string("b\0", 2)));
  EXPECT_EQ(file.read(9, 3), Text(std::string(3, '\0')));
  EXPECT_EQ(file.read(1, 0), Text());
  EXPECT_EQ(error_of([&] { file.read(0, 1); }), 5);
}

TEST_F(Files, WritesAtAPositionWithoutCutting) {
  const auto path = temp_.file("FILE_ID.DIZ", "0123456789");
  File file = File::open("c:\\file_id.diz", IfMissing::kFail);
  file.write(3, "ab");
  file.write(1, "");
  EXPECT_EQ(contents(path), "01ab456789");
  file.write(11, "XY");
  file.close();
  EXPECT_EQ(contents(path), "01ab456789XY");
  EXPECT_EQ(error_of([&] { file.length(); }), 52);

  create_empty("\\FILE_ID.DIZ");
  EXPECT_EQ(contents(path), "");
  create_empty("\\NEW.DIZ");
  EXPECT_TRUE(std::filesystem::exists(temp_.root() / "NEW.DIZ"));
}

// The description file is written only through the name itself: a symbolic link there
// (dangling or not) and a file with a second hard link are left alone, and so is the file
// they lead to.
TEST_F(Files, CreateUnlinkedWritesOnlyAPlainFileOfItsOwn) {
  const std::filesystem::path root = temp_.root();
  std::ofstream(root / "OTHER.TXT") << "someone else's";
  std::ofstream(root / "OLD.DIZ") << "a much longer old text";
  std::filesystem::create_symlink(root / "OTHER.TXT", root / "SYM.DIZ");
  std::filesystem::create_symlink(root / "NONE.TXT", root / "DANGLING.DIZ");
  std::filesystem::create_hard_link(root / "OTHER.TXT", root / "HARD.DIZ");
  std::filesystem::create_directory(root / "DIR.DIZ");
  const std::tuple<const char*, int, NameHolds> cases[] = {
      {"\\OLD.DIZ", 0, NameHolds::kPlainFile}, {"\\NEW.DIZ", 0, NameHolds::kNothing},
      {"\\SYM.DIZ", 75, NameHolds::kLink},     {"\\DANGLING.DIZ", 75, NameHolds::kLink},
      {"\\HARD.DIZ", 75, NameHolds::kLink},    {"\\DIR.DIZ", 75, NameHolds::kFolder},
  };
  for (const auto& [name, error, holds] : cases) {
    EXPECT_EQ(what_name_holds(name), holds) << name;
    EXPECT_EQ(error_of([&] { File::create_unlinked(name).write(1, "new"); }), error) << name;
  }
  EXPECT_EQ(contents(root / "OLD.DIZ"), "new");
  EXPECT_EQ(contents(root / "NEW.DIZ"), "new");
  EXPECT_EQ(contents(root / "OTHER.TXT"), "someone else's");
  EXPECT_FALSE(std::filesystem::exists(root / "NONE.TXT"));
}

// The batch rewrites its description file in the folder it holds open: over the old bytes,
// then cut after the new ones, so that a longer old text leaves nothing behind, and never
// through a link.
TEST_F(Files, RewriteInTheHeldFolderLeavesJustTheNewBytes) {
  const std::filesystem::path root = temp_.root();
  std::ofstream(root / "OTHER.TXT") << "someone else's";
  std::ofstream(root / "OLD.DIZ") << "a much longer old text";
  std::ofstream(root / "SHORT.DIZ") << "ab";
  std::filesystem::create_symlink(root / "OTHER.TXT", root / "SYM.DIZ");
  std::filesystem::create_hard_link(root / "OTHER.TXT", root / "HARD.DIZ");
  const PinnedFolder folder(Text("\\"));
  const std::pair<const char*, int> cases[] = {
      {"OLD.DIZ", 0}, {"SHORT.DIZ", 0}, {"NEW.DIZ", 0}, {"SYM.DIZ", 75}, {"HARD.DIZ", 75}};
  for (const auto& [name, error] : cases) {
    EXPECT_EQ(error_of([&] { folder.rewrite(Text(name), Text("new")); }), error) << name;
  }
  for (const char* name : {"OLD.DIZ", "SHORT.DIZ", "NEW.DIZ"}) {
    EXPECT_EQ(contents(root / name), "new") << name;
  }
  EXPECT_EQ(contents(root / "OTHER.TXT"), "someone else's");
}

TEST_F(Files, MissingFileIsCreatedOnlyWhenAsked) {
  temp_.folder("Sub Dir");
  EXPECT_EQ(error_of([] { File::open("\\SUBDIR~1\\new.txt", IfMissing::kFail); }), 76);
  EXPECT_FALSE(std::filesystem::exists(temp_.root() / "Sub Dir/NEW.TXT"));
  File created = File::open("\\SUBDIR~1\\new.txt", IfMissing::kCreate);
  EXPECT_EQ(created.length(), 0);
  EXPECT_EQ(created.host_path(), temp_.root() / "Sub Dir/NEW.TXT");  // its DOS name
  EXPECT_TRUE(std::filesystem::exists(created.host_path()));
}

TEST_F(Files, RefusedNamesAndPlaces) {
  temp_.folder("arc");
  ::mkfifo((temp_.root() / "pipe").c_str(), 0644);
  const std::pair<const char*, int> cases[] = {
      {"\\ARC\\*.ZIP", 64},  {"\\ARC\\A?.TXT", 64}, {"\\A|B", 64},   {"Q:\\A.TXT", 68},
      {"\\NONE\\A.TXT", 76}, {"\\ARC", 75},         {"\\ARC\\", 75}, {"C:", 75},
      {"\\PIPE", 75},
  };
  for (const auto& [name, number] : cases) {
    EXPECT_EQ(error_of([&] { File::open(name, IfMissing::kCreate); }), number) << name;
  }
  EXPECT_EQ(error_of([] { create_empty("\\ARC"); }), 75);
}

// Runs body in a child process (as an ordinary user when ordinary_user is set and the
// tests run as root, so that file modes are enforced); the result is the number of failed
// checks that body reports.
template <typename F>
int in_child(bool ordinary_user, F&& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (ordinary_user && ::geteuid() == 0 && !test_support::become_nobody()) {
      ::_exit(100);
    }
    try {
      ::_exit(body());
    } catch (...) {
      ::_exit(101);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST_F(Files, ReadOnlyFileOpensForReading) {
  const auto path = temp_.file("ro.txt", "abc");
  ::chmod(path.c_str(), 0444);
  ::chmod(temp_.root().c_str(), 0555);
  const int failures = in_child(true, [] {
    int bad = 0;
    File file = File::open("\\RO.TXT", IfMissing::kCreate);
    bad += !file.read_only();
    bad += file.read(1, 3) != Text("abc");
    bad += error_of([&] { file.write(1, "x"); }) != 75;
    // The folder refuses a new file: the refusal, not a missing file.
    bad += error_of([] { File::open("\\NEW.TXT", IfMissing::kCreate); }) != 75;
    return bad;
  });
  EXPECT_EQ(failures, 0);
}

// A FILE_ID.DIZ that its user may write but not read is refused as it stands, not cut.
TEST_F(Files, AFileThatMayNotBeReadIsNotCutForOutput) {
  const auto path = temp_.file("WO.DIZ", "keep me");
  ::chmod(path.c_str(), 0222);
  ::chmod(temp_.root().c_str(), 0755);
  const int failures = in_child(
      true, [] { return error_of([] { File::create_unlinked("\\WO.DIZ"); }) == 75 ? 0 : 1; });
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(contents(path), "keep me");
}

TEST_F(Files, FullDiskRaises61) {
  temp_.file("big.dat");
  const int failures = in_child(false, [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    File file = File::open("\\BIG.DAT", IfMissing::kFail);
    return error_of([&] { file.write(1, "0123456789"); }) == 61 ? 0 : 1;
  });
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace dos
