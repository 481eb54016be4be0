// A folder of downloaded archives may hold a PKZIP.COM that another user put there. The
// batch is started from that folder, where COMMAND.COM looks first; the planted program is
// writable by others, so COMMAND.COM passes it over and the archiver of the Z: folder
// stamps every archive.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness/form_cells.h"
#include "harness/pty_session.h"
#include "mainfrm/names.h"
#include "support/libzip_archives.h"
#include "support/program_session.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using e2e::PtySession;

// A cell inside the description box's border.
const forms::Rect kBox = e2e::main_window_control(mainfrm::names::kDescriptionBox);
const int kBoxRow = kBox.top + 1;
const int kBoxColumn = kBox.left + 2;

// The FILE_ID.DIZ an archive holds, read back through libzip; empty when it has none.
std::string description_in(const fs::path& path) {
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
  if (archive == nullptr) return "(not an archive)";
  std::string bytes;
  if (zip_file_t* file = zip_fopen(archive, "FILE_ID.DIZ", 0)) {
    char buffer[256];
    for (zip_int64_t got = 0; (got = zip_fread(file, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    zip_fclose(file);
  }
  zip_discard(archive);
  return bytes;
}

TEST(PlantedProgramTest, APkzipComThatOthersMayWriteIsPassedOverAndTheArchiverStamps) {
  ::unsetenv("COMSPEC");  // the program's start-up supplies Z:\COMMAND.COM
  test_support::ScratchFolder scratch;
  const std::vector<std::pair<std::string, std::string>> archives = {
      {"first.zip", "Stamped by the real archiver"}, {"second.zip", "So was this one"}};
  for (const auto& [name, line] : archives) {
    test_support::make_archive(scratch / name, {{"readme.txt", "what readme.txt holds\r\n"}});
  }
  const fs::path marker = scratch / "planted.ran";
  test_support::write_file(scratch / "pkzip.com", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  fs::permissions(scratch / "pkzip.com", fs::perms(0777));

  PtySession s(e2e::on_drive_d(QUILLET_BINARY, scratch.path().string()));
  ASSERT_TRUE(s.wait_for_text("Quit")) << s.screen_text();
  s.send_keys("D:\\*.ZIP");
  s.tab();
  ASSERT_TRUE(s.wait_for_text("SECOND.ZIP")) << s.screen_text();
  s.click(kBoxRow, kBoxColumn);
  s.send_keys(archives[0].second);
  s.enter();
  s.send_keys(archives[1].second);
  ASSERT_TRUE(s.wait_for_text(archives[1].second)) << s.screen_text();
  s.alt('g');
  ASSERT_TRUE(s.wait_for_text("Stamped 2 archives.", std::chrono::seconds(30))) << s.screen_text();
  s.enter();
  ASSERT_TRUE(s.wait_for(
      [](const PtySession& p) {
        const std::string screen = p.screen_text();
        // The specification is cleared once the last archive is done.
        return p.on_alternate_screen() && screen.find("Quillet!") != std::string::npos &&
               screen.find("D:\\*.ZIP") == std::string::npos;
      },
      std::chrono::seconds(30)))
      << s.screen_text();

  for (const auto& [name, line] : archives) {
    EXPECT_EQ(description_in(scratch / name), line) << name;
  }
  EXPECT_FALSE(fs::exists(marker)) << "the planted PKZIP.COM ran";

  test_support::quit(s);
}

}  // namespace
