/*
 * Tests the running of DOS command lines at two levels: dos::run_command_line called inside the
 * test process, and the COMMAND.COM program started as a child. Both fixtures use a scratch folder
 * as drive X:, place a recording program under the names to be looked up, and read the record it
 * leaves to learn what ran and with which words. The parameterized cases at the end plant programs
 * with differing owners, modes and folders, and compare what ran with the skip lines printed.
 * Working directory, signal handlers and signal mask belong to the whole process, so what a test
 * changes there it also puts back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "dos/command.h"
#include "dos/error.h"
#include "dos/exit_status.h"
#include "support/scratch.h"

namespace {

using test_support::read_file;
using test_support::ScratchFolder;
using test_support::write_file;

// The words a recorded run left: the working directory, then argv.
std::vector<std::string> recorded(const std::filesystem::path& file) {
  // The words are split at NUL bytes, and what follows the last NUL becomes the last element. A
  // run as "REC.COM /C X" therefore gives five: directory, program, "/C", "X" and the signal line.
  const std::string bytes = read_file(file);
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t end = bytes.find('\0'); end != std::string::npos;
       end = bytes.find('\0', start)) {
    words.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  words.push_back(bytes.substr(start));  // the signal line
  return words;
}

// Drive X: is a scratch folder whose SUB folder is the current directory, of the machine and
// of the process, while a test runs.
class RunCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(x_ / "sub");
    std::filesystem::copy_file(QUILLET_RECORD_ARGS, x_ / "REC.COM");
    std::filesystem::copy_file(QUILLET_RECORD_ARGS, x_ / "COMMAND.COM");
    // This second copy lets a test tell a lookup at the drive's root from one in the current
    // directory.
    std::filesystem::copy_file(QUILLET_RECORD_ARGS, x_ / "sub" / "COMMAND.COM");
    write_file(x_ / "TEXT.COM", "not a program\n");
    // With the execute bit set, it is the content and not the mode that keeps this file from
    // starting.
    std::filesystem::permissions(x_ / "TEXT.COM", std::filesystem::perms::owner_all);
    saved_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(x_ / "sub");
  }
  void TearDown() override { std::filesystem::current_path(saved_directory_); }

  std::vector<std::string> environment(std::vector<std::string> extra) const {
    // The fixture's variables go in front and the test's own keep their order, which matters where
    // COMSPEC is given twice.
    extra.insert(extra.begin(), {"DOSDRIVE_X=" + x_.path().string(),
                                 "RECORD_ARGS_FILE=" + (x_ / "record").string()});
    return extra;
  }
  dos::CommandRun run(const dos::Text& line, const std::vector<std::string>& env) const {
    return dos::run_command_line(line, env, dos::Machine(env, x_ / "z", x_ / "sub"));
  }

  ScratchFolder x_;
  std::filesystem::path saved_directory_;
};

// The lower-case comspec must be passed over and the first of the two COMSPEC entries taken. Both
// wrong choices name TEXT.COM, which cannot start and so would leave no record.
TEST_F(RunCommandLine, StartsTheFirstComspecWithSlashCAndTheLine) {
  run("PKZIP -U A.ZIP FILE_ID.DIZ",
      environment({"comspec=X:\\TEXT.COM", "COMSPEC=X:\\REC.COM", "COMSPEC=X:\\TEXT.COM"}));
  const std::vector<std::string> words = recorded(x_ / "record");
  ASSERT_EQ(words.size(), 5U);
  EXPECT_EQ(std::filesystem::path(words[0]), x_ / "sub");
  EXPECT_EQ(std::filesystem::path(words[1]).filename(), "REC.COM");
  EXPECT_EQ(words[2], "/C");
  EXPECT_EQ(words[3], "PKZIP -U A.ZIP FILE_ID.DIZ");
  EXPECT_EQ(words[4], "default unblocked");
}

// A lower-case comspec counts as none at all. The record must name the copy at the root, although
// SUB is current and has a COMMAND.COM too.
TEST_F(RunCommandLine, WithoutComspecRunsCommandComAtTheRootOfTheCurrentDrive) {
  run("X", environment({"comspec=X:\\TEXT.COM"}));
  EXPECT_EQ(std::filesystem::path(recorded(x_ / "record")[1]), x_ / "COMMAND.COM");
}

// Were a shell to interpret the line, its touch commands or the redirection would leave files in
// SUB, the current directory; the loop checks that none of the four names exists there.
TEST_F(RunCommandLine, ShellSyntaxArrivesVerbatim) {
  const dos::Text line = "A;touch made|cat $(touch made2) `touch made3` > made4 && \"x\" 'y' *";
  run(line, environment({"COMSPEC=X:\\REC.COM"}));
  EXPECT_EQ(recorded(x_ / "record")[3], line.bytes());
  for (const char* name : {"made", "made2", "made3", "made4"}) {
    EXPECT_FALSE(std::filesystem::exists(x_ / "sub" / name)) << name;
  }
}

TEST_F(RunCommandLine, RunsUpTo124CharactersAndRefuses125WithoutRunning) {
  const auto env = environment({"COMSPEC=X:\\REC.COM"});
  run(dos::Text(124, 'A'), env);
  EXPECT_EQ(recorded(x_ / "record")[3], std::string(124, 'A'));
  // The record of the 124-character run has to go first, so that its absence at the end proves
  // that the longer line started nothing.
  std::filesystem::remove(x_ / "record");
  try {
    run(dos::Text(125, 'A'), env);
    FAIL() << "a 125-character line ran";
  } catch (const dos::RuntimeError& error) {
    EXPECT_EQ(error.number(), 5);
  }
  EXPECT_FALSE(std::filesystem::exists(x_ / "record"));
}

TEST_F(RunCommandLine, AnInterpreterThatCannotStartIsIllegalFunctionCall) {
  // In turn: a missing file, a missing folder, a file that is not a program, a drive the
  // environment gives no folder for, and a folder in place of a file.
  for (const char* comspec : {"COMSPEC=X:\\NONE.COM", "COMSPEC=X:\\NODIR\\REC.COM",
                              "COMSPEC=X:\\TEXT.COM", "COMSPEC=Q:\\REC.COM", "COMSPEC=X:\\SUB"}) {
    try {
      run("PKZIP", environment({comspec}));
      ADD_FAILURE() << comspec << " ran";
    } catch (const dos::RuntimeError& error) {
      EXPECT_EQ(error.number(), 5) << comspec;
    }
  }
}

// A signal handler may portably write only an object of this kind. The test reads it after the run
// to see whether the handler was called.
volatile std::sig_atomic_t count_interrupt_calls = 0;
void count_interrupt(int) {
  count_interrupt_calls = count_interrupt_calls + 1;
}

TEST_F(RunCommandLine, SurvivesInterruptsWhileWaitingAndRestoresHandlersAfter) {
  struct sigaction mine {};
  mine.sa_handler = count_interrupt;
  struct sigaction before_int {};
  struct sigaction before_quit {};
  // Ignored signals and the blocked mask survive exec, so a program would inherit both from the
  // test. The "default unblocked" line expected in the record shows that they were reset before
  // the program started.
  struct sigaction ignore_usr1 {};
  ignore_usr1.sa_handler = SIG_IGN;
  struct sigaction before_usr1 {};
  sigaction(SIGINT, &mine, &before_int);
  sigaction(SIGQUIT, &mine, &before_quit);
  sigaction(SIGUSR1, &ignore_usr1, &before_usr1);
  sigset_t usr2{};
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  sigprocmask(SIG_BLOCK, &usr2, nullptr);

  const dos::ProgramRun ran = dos::run_host_program(
      x_ / "REC.COM", {"/C", "X"}, environment({"RECORD_ARGS_INTERRUPT_PARENT=1"}));
  EXPECT_EQ(ran.exit_status, 0);
  EXPECT_TRUE(ran.interrupted);
  // The interrupt has to come back through ran.interrupted alone; the handler installed above must
  // not see it.
  EXPECT_EQ(count_interrupt_calls, 0);

  struct sigaction after {};
  // With a null new action, sigaction only reads the current one, so the check itself changes
  // nothing.
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, &count_interrupt);
  sigaction(SIGQUIT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, &count_interrupt);
  EXPECT_EQ(recorded(x_ / "record").back(), "default unblocked");

  // The checks above are EXPECTs, which let the test go on to these restores when one fails. An
  // ASSERT there would return early and leave the handlers and the mask to later tests.
  sigprocmask(SIG_UNBLOCK, &usr2, nullptr);
  sigaction(SIGINT, &before_int, nullptr);
  sigaction(SIGQUIT, &before_quit, nullptr);
  sigaction(SIGUSR1, &before_usr1, nullptr);
}

// EXPECT_EXIT runs its statement in a separate process, so the request to end does not take the
// test program with it. The status expected there is 128 plus the signal's number, 143 for SIGTERM
// on Linux.
TEST_F(RunCommandLine, CtrlCDuringTheRunIsReportedOnceTheRunIsOver) {
  const dos::CommandRun interrupted =
      run("X", environment({"COMSPEC=X:\\REC.COM", "RECORD_ARGS_INTERRUPT_PARENT=1"}));
  EXPECT_TRUE(interrupted.interrupted);
  // A request to end arriving meanwhile ends the program once the run is over.
  EXPECT_EXIT(run("X", environment({"COMSPEC=X:\\REC.COM", "RECORD_ARGS_TERMINATE_PARENT=1"})),
              ::testing::ExitedWithCode(128 + SIGTERM), "");
  // Without either the run simply returns, with the interpreter's exit status.
  const dos::CommandRun plain = run("X", environment({"COMSPEC=X:\\REC.COM"}));
  EXPECT_FALSE(plain.interrupted);
  EXPECT_EQ(plain.exit_status, 0);
  EXPECT_EQ(recorded(x_ / "record").back(), "default unblocked");
}

// COMMAND.COM, run with drive X: as its current drive and its own folder as Z:.
class CommandCom : public ::testing::Test {
 protected:
  // Only Z: gets the interpreter and the archiver. The root of X: starts empty of programs, so a
  // test decides what is found there ahead of Z:.
  void SetUp() override {
    std::filesystem::create_directory(x_ / "z");
    std::filesystem::copy_file(QUILLET_COMMAND_COM, x_ / "z" / "COMMAND.COM");
    std::filesystem::copy_file(QUILLET_PKZIP_EXE, x_ / "z" / "PKZIP.EXE");
  }
  test_support::Finished command(const std::string& line) const {
    // The line travels as one argument after /C, and COMMAND.COM has to split it. The working
    // directory is the root of X:, so a program put straight into x_ lies in the current
    // directory.
    return test_support::run(x_ / "z" / "COMMAND.COM", {"/C", line},
                             {.environment = {"DOSDRIVE_X=" + x_.path().string(),
                                              "RECORD_ARGS_FILE=" + (x_ / "record").string()},
                              .file_size_limit = std::nullopt,
                              .working_directory = x_.path()});
  }
  ScratchFolder x_;
};

// The status and the message both come from the archiver refusing the switch, so together they
// show that it was found on Z: and that its status was passed on.
TEST_F(CommandCom, FindsPkzipInItsOwnFolderAndPassesItsExitStatus) {
  const auto finished = command("PKZIP -Q A.ZIP FILE_ID.DIZ");
  EXPECT_EQ(finished.status, 1);
  EXPECT_NE(finished.output.find("Unknown switch: -Q"), std::string::npos) << finished.output;
}

TEST_F(CommandCom, TakesTheCurrentDirectoryFirstAndComBeforeExe) {
  // The recorder stands under .COM and the real archiver under .EXE, so a record can only come
  // from the .COM file.
  std::filesystem::copy_file(QUILLET_RECORD_ARGS, x_ / "PKZIP.COM");
  std::filesystem::copy_file(QUILLET_PKZIP_EXE, x_ / "PKZIP.EXE");
  EXPECT_EQ(command("  pkzip   -U  A.ZIP\tB ").status, 0);
  const std::vector<std::string> words = recorded(x_ / "record");
  // Six words are the directory, the program, three arguments and the signal line; the runs of
  // blanks and the tab must not turn into arguments. Dropping two words in front and one at the
  // back leaves the arguments.
  ASSERT_EQ(words.size(), 6U);
  EXPECT_EQ(std::filesystem::path(words[1]), x_ / "PKZIP.COM");
  EXPECT_EQ(std::vector<std::string>(words.begin() + 2, words.end() - 1),
            (std::vector<std::string>{"-U", "A.ZIP", "B"}));
}

// The line gives capitals and no extension, while the host has bin and tool.exe in small letters.
// The semicolon does not separate words here, so "a;b" arrives as one argument.
TEST_F(CommandCom, RunsAProgramNamedByItsPathUnderItsDosName) {
  std::filesystem::create_directory(x_ / "bin");
  std::filesystem::copy_file(QUILLET_RECORD_ARGS, x_ / "bin" / "tool.exe");
  EXPECT_EQ(command("X:\\BIN\\TOOL a;b").status, 0);
  EXPECT_EQ(recorded(x_ / "record")[2], "a;b");
}

// A program is found by its name in capitals or in small letters only, never by reading
// the folder for another spelling: Tool.com is not run, and Z:'s PKZIP.EXE is.
TEST_F(CommandCom, FindsAProgramOnlyByItsCapitalsOrSmallLetters) {
  const std::tuple<const char*, const char*, int> cases[] = {
      {"TOOL.COM", "TOOL", 0},
      {"tool.com", "TOOL", 0},
      {"Tool.com", "TOOL", dos::status_number(dos::ExitStatus::kInterpreterNotFound)},
      {"Pkzip.com", "PKZIP -Q A.ZIP", dos::status_number(dos::ExitStatus::kArchiverUsage)},
  };
  // One host name is planted at a time and removed again, since a file left over from an earlier
  // row would answer the next lookup of TOOL.
  for (const auto& [host_name, line, status] : cases) {
    std::filesystem::copy_file(QUILLET_RECORD_ARGS, x_ / host_name);
    EXPECT_EQ(command(line).status, status) << host_name;
    std::filesystem::remove(x_ / host_name);
  }
}

// The interpreter's own failures have statuses of their own, apart from the archiver's.
TEST_F(CommandCom, AnUnknownProgramIsABadCommandAndOneThatCannotStartSaysSo) {
  // The file is found and passes for executable, so the failure comes from starting it, and the
  // system's text for that error ends the message.
  write_file(x_ / "TEXT.COM", "not a program\n");
  std::filesystem::permissions(x_ / "TEXT.COM", std::filesystem::perms::owner_all);
  const int not_found = dos::status_number(dos::ExitStatus::kInterpreterNotFound);
  const std::tuple<const char*, int, std::string> cases[] = {
      {"NOSUCH", not_found, "Bad command or file name\n"},
      {"NOSUCH.EXE -U", not_found, "Bad command or file name\n"},
      {"X:\\NODIR\\PKZIP", not_found, "Bad command or file name\n"},
      {"BIN\\PKZIP", not_found, "Bad command or file name\n"},
      {"TEXT A.ZIP", dos::status_number(dos::ExitStatus::kInterpreterCannotStart),
       "Cannot start TEXT: Exec format error\n"},
  };
  for (const auto& [line, status, output] : cases) {
    const auto finished = command(line);
    EXPECT_EQ(finished.status, status) << line;
    EXPECT_EQ(finished.output, output) << line;
  }
}

// Z:'s own PKZIP.EXE, however it is reached, runs inside COMMAND.COM's process; a copy of it
// elsewhere is started as any program is. Both ways print the same and end the same. Each run
// waits for a lock the test holds on the archive, which shows the process that runs it.
TEST_F(CommandCom, RunsItsOwnArchiverByIdentityInItsOwnProcess) {
  namespace fs = std::filesystem;
  // Content that is no archive makes the archiver fail in the same way in all three cases, which
  // gives outcomes that can be compared.
  write_file(x_ / "A.ZIP", "not an archive");
  const std::string waiting = "Waiting for another program to finish with X:\\A.ZIP";
  // The last member is the program file expected behind the started process. That process is
  // COMMAND.COM's own, so finding the copy's path there means that the copy replaced COMMAND.COM
  // by exec and is not a child of it. A hard link is the same file under another name and must
  // count as Z:'s own.
  const std::tuple<const char*, std::function<void()>, fs::path> cases[] = {
      {"found in Z:", [] {}, x_ / "z" / "COMMAND.COM"},
      {"a link to it", [this] { fs::create_hard_link(x_ / "z" / "PKZIP.EXE", x_ / "PKZIP.EXE"); },
       x_ / "z" / "COMMAND.COM"},
      {"a copy of it", [this] { fs::copy_file(x_ / "z" / "PKZIP.EXE", x_ / "PKZIP.EXE"); },
       x_ / "PKZIP.EXE"},
  };
  std::vector<std::pair<int, std::string>> outcomes;
  for (const auto& [name, plant, runs_as] : cases) {
    plant();
    // The lock is taken before the start, so the run is sure to stop and wait for it. O_CLOEXEC
    // matters because a flock lock belongs to the open file: a descriptor inherited across exec
    // would keep it held after the close below.
    const int held = ::open((x_ / "A.ZIP").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const fs::path output = x_ / "output";
    // Output left by the previous case already holds the waiting line and could end the wait below
    // too early.
    fs::remove(output);
    const pid_t child = test_support::start(x_ / "z" / "COMMAND.COM", {"/C", "PKZIP -U A.ZIP B"},
                                            {.environment = {"DOSDRIVE_X=" + x_.path().string()},
                                             .file_size_limit = std::nullopt,
                                             .working_directory = x_.path()},
                                            output);
    test_support::wait_for_output(output, waiting);
    // Read while the lock is still held: once it is released the run may end, and the link in
    // /proc can no longer be read.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(child) + "/exe"), runs_as) << name;
    ::close(held);
    const int status = test_support::wait_status(child);  // before its output is read
    outcomes.emplace_back(status, read_file(output));
    // The next case plants under this same name, and copy_file fails on an existing target. In the
    // first case there is nothing to remove, which is no error.
    fs::remove(x_ / "PKZIP.EXE");
  }
  // A failing status is required first; otherwise three equal successes would also satisfy the
  // comparison below.
  EXPECT_NE(outcomes.front().first, 0) << outcomes.front().second;
  for (const auto& outcome : outcomes) EXPECT_EQ(outcome, outcomes.front());
}

// A program planted where COMMAND.COM looks first runs only when no other user can have put
// it there or changed it; otherwise the search says so and goes on. "PKZIP -Q" tells the
// planted program (it leaves a record) from Z:'s PKZIP.EXE (it refuses the switch).
namespace fs = std::filesystem;
// The outcomes are told apart by two signs: kPlanted leaves the record file, kToolFolder prints
// the refusal of -Q, and kNothing does neither.
enum class Runs { kPlanted, kToolFolder, kNothing };

// The plant function receives the host folder of X: and runs before COMMAND.COM does. The skipped
// lines are compared whole and in order, so an unexpected extra line fails the case as well.
struct PlantedCase {
  const char* name;
  const char* line;
  std::function<void(const fs::path& x)> plant;
  Runs runs;
  std::vector<std::string> skipped;  // the lines that name what was passed over
  const char* needs_root = nullptr;  // what in the case needs root, if anything
  bool run_by_nobody = false;        // COMMAND.COM runs as user nobody
};

// GoogleTest finds this by argument-dependent lookup and shows the name instead of the bytes of
// the struct.
void PrintTo(const PlantedCase& c, std::ostream* out) {
  *out << c.name;
}

using test_support::kNobody;

// The mode is set after the copy because permissions() is not subject to the umask, which could
// otherwise take away the write bits a case depends on.
void plant_program(const fs::path& path, fs::perms mode) {
  fs::copy_file(QUILLET_RECORD_ARGS, path);
  fs::permissions(path, mode);
}

// The script writes to the same record file as the recording program, so one check for that file
// covers both kinds.
void plant_script(const fs::path& path, fs::perms mode) {
  write_file(path, "#!/bin/sh\nprintf 'script ran' > \"$RECORD_ARGS_FILE\"\n");
  fs::permissions(path, mode);
}

// lchown changes a symbolic link itself and not its target, which the link case needs. A failure
// throws, so a case cannot go on with a file that still has its old owner.
void give_to_nobody(const fs::path& path) {
  if (::lchown(path.c_str(), kNobody, kNobody) != 0) {
    throw fs::filesystem_error("lchown", path, std::error_code(errno, std::generic_category()));
  }
}

// Octal modes: 0757 adds the write bit for others to 0755, and 0775 adds the one for the group.
// The leading 1 in 01777 is the sticky bit, with which entries can be removed or renamed only by
// their owner, the folder's owner or root.
constexpr fs::perms kSafe = fs::perms(0755);
constexpr fs::perms kOthersWrite = fs::perms(0757);
constexpr fs::perms kGroupWrite = fs::perms(0775);
constexpr fs::perms kOpenFolder = fs::perms(0777);
constexpr fs::perms kStickyFolder = fs::perms(01777);

// A row changes one condition where it can, so that its skip line names that condition. Where mode
// 0777 opens a file to both its group and others, the line expected names others. Skip lines show
// the DOS name in capitals, also for a host file called pkzip.exe.
const PlantedCase kPlantedCases[] = {
    {"YourOwnProgramRuns",
     "PKZIP -Q",
     [](const fs::path& x) { plant_program(x / "PKZIP.COM", kSafe); },
     Runs::kPlanted,
     {}},
    {"YourOwnScriptRuns",
     "PKZIP -Q",
     [](const fs::path& x) { plant_script(x / "pkzip.com", fs::perms(0700)); },
     Runs::kPlanted,
     {}},
    {"WritableByOthers",
     "PKZIP -Q",
     [](const fs::path& x) { plant_program(x / "PKZIP.COM", kOthersWrite); },
     Runs::kToolFolder,
     {"Skipped X:\\PKZIP.COM: it is writable by others"}},
    {"WritableByItsGroup",
     "PKZIP -Q",
     [](const fs::path& x) { plant_program(x / "PKZIP.COM", kGroupWrite); },
     Runs::kToolFolder,
     {"Skipped X:\\PKZIP.COM: it is writable by its group"}},
    {"ScriptWritableByOthers",
     "PKZIP -Q",
     [](const fs::path& x) { plant_script(x / "pkzip.exe", fs::perms(0777)); },
     Runs::kToolFolder,
     {"Skipped X:\\PKZIP.EXE: it is writable by others"}},
    {"AnotherUsersProgram",
     "PKZIP -Q",
     [](const fs::path& x) {
       // Mode 0755 passes in the first case of the table, so here the owner alone decides.
       plant_program(x / "PKZIP.COM", kSafe);
       give_to_nobody(x / "PKZIP.COM");
     },
     Runs::kToolFolder,
     {"Skipped X:\\PKZIP.COM: it belongs to another user"},
     "giving a file to user nobody"},
    // A link of another user's could lead to any program of root's, with the archive to
    // work on as its argument.
    {"AnotherUsersLinkToYourProgram",
     "PKZIP -Q",
     [](const fs::path& x) {
       // The target passes by owner and mode, and only the link is given away. A check that
       // followed the link and looked at the target alone would miss it.
       plant_program(x / "REC.COM", kSafe);
       fs::create_symlink(x / "REC.COM", x / "PKZIP.COM");
       give_to_nobody(x / "PKZIP.COM");
     },
     Runs::kToolFolder,
     {"Skipped X:\\PKZIP.COM: it belongs to another user"},
     "giving a link to user nobody"},
    {"LinkIntoAFolderOthersMayWrite",
     "PKZIP -Q",
     [](const fs::path& x) {
       // Link and program would both pass; what counts is the folder holding the target, where
       // others could swap the file.
       fs::create_directory(x / "open");
       fs::permissions(x / "open", kOpenFolder);
       plant_program(x / "open" / "REC.COM", kSafe);
       fs::create_symlink(x / "open" / "REC.COM", x / "PKZIP.COM");
     },
     Runs::kToolFolder,
     {"Skipped X:\\PKZIP.COM: it links into a folder writable by others"}},
    {"FolderWritableByOthers",
     "PKZIP -Q",
     [](const fs::path& x) {
       fs::permissions(x, kOpenFolder);
       plant_program(x / "PKZIP.COM", kSafe);
     },
     Runs::kToolFolder,
     {"Skipped X:\\PKZIP.COM: its folder is writable by others"}},
    {"YourOwnProgramInAStickyFolderRuns",
     "PKZIP -Q",
     [](const fs::path& x) {
       fs::permissions(x, kStickyFolder);
       plant_program(x / "PKZIP.COM", kSafe);
     },
     Runs::kPlanted,
     {}},
    // Root's program is trusted, but in a shared folder only the user's own is.
    {"SomeoneElsesProgramInAStickyFolder",
     "PKZIP -Q",
     [](const fs::path& x) {
       // The same planting as in the case above. The result differs because the file belongs to
       // root while COMMAND.COM runs as nobody.
       fs::permissions(x, kStickyFolder);
       plant_program(x / "PKZIP.COM", kSafe);
     },
     Runs::kToolFolder,
     {"Skipped X:\\PKZIP.COM: its folder is writable by others and it is not yours"},
     "running COMMAND.COM as user nobody",
     true},
    {"TheNextSpellingInTheFolderRuns",
     "PKZIP -Q",
     [](const fs::path& x) {
       // Passing over the .COM file must not end the search in this folder: the .EXE beside it is
       // tried before Z: is.
       plant_program(x / "PKZIP.COM", kOthersWrite);
       plant_program(x / "PKZIP.EXE", kSafe);
     },
     Runs::kPlanted,
     {"Skipped X:\\PKZIP.COM: it is writable by others"}},
    {"EachSkippedSpellingIsNamed",
     "PKZIP -Q",
     [](const fs::path& x) {
       // The name without an extension is tried too, and its line comes before the one for .EXE.
       // Either file would leave a record if it ran.
       fs::permissions(x, kOpenFolder);
       plant_program(x / "PKZIP", kSafe);
       plant_script(x / "PKZIP.EXE", kSafe);
     },
     Runs::kToolFolder,
     {"Skipped X:\\PKZIP: its folder is writable by others",
      "Skipped X:\\PKZIP.EXE: its folder is writable by others"}},
    {"ANamedFolderIsTheOnlyPlaceLookedIn",
     "X:\\PKZIP -Q",
     [](const fs::path& x) { plant_program(x / "PKZIP.COM", kOthersWrite); },
     Runs::kNothing,
     {"Skipped X:\\PKZIP.COM: it is writable by others"}},
    {"TheToolFolderIsAlwaysTrusted",
     "PKZIP -Q",
     [](const fs::path& x) {
       // These modes would cause a skip on X:, yet the empty list of skip lines requires Z: to be
       // exempt.
       fs::permissions(x / "z", kOpenFolder);
       fs::permissions(x / "z" / "PKZIP.EXE", fs::perms(0777));
     },
     Runs::kToolFolder,
     {}},
};

class PlantedProgram : public CommandCom, public ::testing::WithParamInterface<PlantedCase> {
 protected:
  // COMMAND.COM run by user nobody, from a test process of root's.
  test_support::Finished command_by_nobody(const std::string& line) const {
    const fs::path output = x_ / "output";
    fs::remove(output);
    // Changing the user in a child leaves the test process as root for later cases. The child
    // hands back its status by _exit, which also skips the test program's exit handlers, and its
    // output by a file. That file is created by nobody, so a case run this way has to leave X:
    // writable by others, as the sticky folder is.
    const pid_t child = ::fork();
    if (child == 0) {
      // If the change of user fails, the child stops with 126 and does not run COMMAND.COM as
      // root, which would test the wrong user.
      if (!test_support::become_nobody()) {
        ::_exit(126);
      }
      const test_support::Finished finished = command(line);
      write_file(output, finished.output);
      ::_exit(finished.status);
    }
    // A braced list is evaluated from left to right, so the child has ended before its output is
    // read.
    return {test_support::wait_status(child), read_file(output)};
  }
};

TEST_P(PlantedProgram, RunsOnlyWhenNoOtherUserCanHavePlacedIt) {
  const PlantedCase& c = GetParam();
  // The skip comes before planting, since giving a file away throws when the test does not run as
  // root.
  if (c.needs_root != nullptr && ::geteuid() != 0) GTEST_SKIP() << c.needs_root << " needs root";
  c.plant(x_.path());
  const auto finished = c.run_by_nobody ? command_by_nobody(c.line) : command(c.line);

  std::vector<std::string> skipped;
  std::istringstream output(finished.output);
  for (std::string line; std::getline(output, line);) {
    if (line.rfind("Skipped ", 0) == 0) skipped.push_back(line);
  }
  EXPECT_EQ(skipped, c.skipped) << finished.output;
  // Both checks compare in two directions: the sign must be there for its own outcome and missing
  // for the other two, so a run of both programs fails too.
  EXPECT_EQ(fs::exists(x_ / "record"), c.runs == Runs::kPlanted) << finished.output;
  EXPECT_EQ(finished.output.find("Unknown switch: -Q") != std::string::npos,
            c.runs == Runs::kToolFolder)
      << finished.output;
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(CommandCom, PlantedProgram, ::testing::ValuesIn(kPlantedCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
