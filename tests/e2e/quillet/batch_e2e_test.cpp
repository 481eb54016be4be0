// The quillet program stamps real ZIP archives: the specification is typed, the lines are
// typed into the description box, Go runs COMMAND.COM and PKZIP of the Z: folder for each
// archive, and every archive ends up holding its own line in FILE_ID.DIZ with its other
// entries untouched; one copy of COMMAND.COM serves every run and ends with the program. A
// batch that lacks lines says so and leaves every archive as it was.
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/xattr.h>

#include "dos/interpreter_service_message.h"
#include "harness/form_cells.h"
#include "harness/pty_session.h"
#include "mainfrm/names.h"
#include "support/libzip_archives.h"
#include "support/processes.h"
#include "support/program_session.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using e2e::PtySession;

// A cell inside the description box's border.
const forms::Rect kBox = e2e::main_window_control(mainfrm::names::kDescriptionBox);
const int kBoxRow = kBox.top + 1;
const int kBoxColumn = kBox.left + 2;

using test_support::ArchiveEntry;

// The archives of the tests, with lower-case host names among them; GAMMA.ZIP already holds
// an older FILE_ID.DIZ.
const std::vector<std::pair<const char*, std::vector<ArchiveEntry>>> kArchives = {
    {"alpha.zip", {{"readme.txt", "Alpha read me\r\n"}, {"data.bin", std::string(3000, '\x07')}}},
    {"Beta.zip", {{"README.TXT", "Beta read me\r\n"}, {"src/main.c", "int main(){}\n"}}},
    {"GAMMA.ZIP", {{"FILE_ID.DIZ", "an old description"}, {"notes.txt", "gamma notes"}}},
};

// Every entry but FILE_ID.DIZ: its CRC and size.
std::map<std::string, std::pair<zip_uint32_t, zip_uint64_t>> other_entries(const fs::path& path) {
  std::map<std::string, std::pair<zip_uint32_t, zip_uint64_t>> entries;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
  if (archive == nullptr) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    if (std::string(stat.name) != "FILE_ID.DIZ") entries[stat.name] = {stat.crc, stat.size};
  }
  zip_discard(archive);
  return entries;
}

class BatchProgramTest : public ::testing::Test {
 protected:
  BatchProgramTest() {
    ::unsetenv("COMSPEC");  // the program's start-up supplies Z:\COMMAND.COM
    for (const auto& [name, entries] : kArchives) {
      test_support::make_archive(scratch / name, entries, 1'500'000'000);
    }
  }

  // Starts the program, types the specification, lists the archives and types the lines
  // into the description box (Enter between them).
  PtySession& start_with_lines(const std::vector<std::string>& lines) {
    session =
        std::make_unique<PtySession>(e2e::on_drive_d(QUILLET_BINARY, scratch.path().string()));
    PtySession& s = *session;
    EXPECT_TRUE(s.wait_for_text("Quit")) << s.screen_text();
    s.send_keys("D:\\*.ZIP");
    s.tab();
    EXPECT_TRUE(s.wait_for_text("GAMMA.ZIP")) << s.screen_text();
    s.tab();
    s.click(kBoxRow, kBoxColumn);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) s.enter();
      s.send_keys(lines[i]);
    }
    EXPECT_TRUE(s.wait_for_text(lines.back())) << s.screen_text();
    return s;
  }

  void quit() { test_support::quit(*session); }

  test_support::ScratchFolder scratch;
  std::unique_ptr<PtySession> session;
};

TEST_F(BatchProgramTest, GoStampsEachArchiveWithItsOwnLine) {
  std::map<std::string, std::map<std::string, std::pair<zip_uint32_t, zip_uint64_t>>> before;
  for (const auto& [name, entries] : kArchives) before[name] = other_entries(scratch / name);
  // The last line has no line end of its own.
  const std::vector<std::string> lines = {"Alpha: stamped first", "Beta, stamped & second",
                                          "Gamma stamped last"};
  PtySession& s = start_with_lines(lines);
  s.alt('g');
  // The batch ends with its report, closed by Enter.
  ASSERT_TRUE(s.wait_for_text("Stamped 3 archives.", std::chrono::seconds(30))) << s.screen_text();
  s.enter();
  const auto back_and_empty = [](const PtySession& p) {
    const std::string screen = p.screen_text();
    return p.on_alternate_screen() && screen.find("Quillet!") != std::string::npos &&
           screen.find(".ZIP") == std::string::npos && screen.find("stamped") == std::string::npos;
  };
  ASSERT_TRUE(s.wait_for(back_and_empty, std::chrono::seconds(30))) << s.screen_text();

  const fs::path unzip = test_support::host_program("unzip");
  for (std::size_t i = 0; i < kArchives.size(); ++i) {
    const fs::path archive = scratch / kArchives[i].first;
    const test_support::Finished stamped =
        test_support::run(unzip, {"-p", archive, "FILE_ID.DIZ"}, {});
    EXPECT_EQ(stamped.output, lines[i]) << archive;
    const test_support::Finished tested = test_support::run(unzip, {"-tq", archive}, {});
    EXPECT_EQ(tested.status, 0) << tested.output;
    EXPECT_EQ(other_entries(archive), before[kArchives[i].first]) << archive;
  }
  EXPECT_FALSE(fs::exists(scratch / "FILE_ID.DIZ"));
  // One copy of the interpreter served every run, and it ends with the program.
  const std::vector<pid_t> services = test_support::children_running(s.pid(), dos::kServeSwitch);
  ASSERT_EQ(services.size(), 1U);
  quit();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!test_support::ended(services.front()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(test_support::ended(services.front()));
}

TEST_F(BatchProgramTest, TooFewLinesSaysSoAndLeavesEveryArchiveAsItWas) {
  std::map<std::string, std::string> before;
  for (const auto& [name, entries] : kArchives)
    before[name] = test_support::read_file(scratch / name);
  PtySession& s = start_with_lines({"only one line"});
  s.alt('g');
  ASSERT_TRUE(s.wait_for_text("3 archives, but only 1 description line.")) << s.screen_text();
  EXPECT_TRUE(s.wait_for_text("Nothing was stamped."));
  s.enter();
  ASSERT_TRUE(s.wait_for([](const PtySession& p) {
    return p.screen_text().find("Nothing was stamped.") == std::string::npos;
  })) << s.screen_text();
  EXPECT_NE(s.screen_text().find("only one line"), std::string::npos);
  for (const auto& [name, bytes] : before) {
    EXPECT_EQ(test_support::read_file(scratch / name), bytes) << name;
  }
  EXPECT_FALSE(fs::exists(scratch / "FILE_ID.DIZ"));
  quit();
}

// An update of alpha.zip killed half way leaves its old tail saved in the archive with a small
// attribute; Go undoes it before stamping, and every archive reads back with its own line,
// with no attribute left and nothing past its end.
TEST_F(BatchProgramTest, GoMendsAnArchiveThatAKilledUpdateLeftAndStampsIt) {
  const fs::path alpha = scratch / "alpha.zip";
  const std::string old_alpha = test_support::read_file(alpha);
  std::map<std::string, std::map<std::string, std::pair<zip_uint32_t, zip_uint64_t>>> before;
  for (const auto& [name, entries] : kArchives) before[name] = other_entries(scratch / name);
  test_support::write_file(scratch / "FILE_ID.DIZ", "the killed update's line");
  const test_support::Finished killed = test_support::run(
      QUILLET_PKZIP_TEST_EXE, {"-U", "D:\\ALPHA.ZIP", "D:\\FILE_ID.DIZ"},
      {.environment = {"DOSDRIVE_D=" + scratch.path().string(), "QUILLET_PKZIP_KILL_AFTER_STEP=4"},
       .file_size_limit = std::nullopt,
       .working_directory = scratch.path()});
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.output;
  fs::remove(scratch / "FILE_ID.DIZ");
  ASSERT_GT(getxattr(alpha.c_str(), "user.pkzip-undo", nullptr, 0), 0);
  ASSERT_GT(fs::file_size(alpha), old_alpha.size());

  const std::vector<std::string> lines = {"Alpha mended and stamped", "Beta line", "Gamma line"};
  PtySession& s = start_with_lines(lines);
  s.alt('g');
  ASSERT_TRUE(s.wait_for_text("Stamped 3 archives.", std::chrono::seconds(30))) << s.screen_text();
  s.enter();
  const fs::path unzip = test_support::host_program("unzip");
  for (std::size_t i = 0; i < kArchives.size(); ++i) {
    const fs::path archive = scratch / kArchives[i].first;
    EXPECT_EQ(test_support::run(unzip, {"-p", archive, "FILE_ID.DIZ"}, {}).output, lines[i]);
    const test_support::Finished tested = test_support::run(unzip, {"-tq", archive}, {});
    EXPECT_EQ(tested.status, 0) << tested.output;
    EXPECT_LT(getxattr(archive.c_str(), "user.pkzip-undo", nullptr, 0), 0) << archive;
    EXPECT_EQ(other_entries(archive), before[kArchives[i].first]) << archive;
  }
  EXPECT_FALSE(fs::exists(scratch / "FILE_ID.DIZ"));
  quit();
}

}  // namespace
