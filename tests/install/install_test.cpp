// The installed copy: `cmake --install` into a staging folder, then the staged programs run
// from there (the Z: folder found beside them, no setting), one batch through the staged
// quillet in a pseudo-terminal, and the Debian package: its files, dependencies, documents
// and lintian's verdict.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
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
using test_support::Finished;
using test_support::read_file;
using test_support::run;
using test_support::ScratchFolder;
using test_support::write_file;

namespace names = mainfrm::names;

const forms::Rect kText2 = e2e::main_window_control(names::kSpecificationField);
const forms::Rect kList = e2e::main_window_control(names::kArchiveList);
const forms::Rect kBox = e2e::main_window_control(names::kDescriptionBox);
constexpr std::chrono::milliseconds kBatchTimeout{30000};

test_support::RunOptions options(std::vector<std::string> environment,
                                 fs::path working_directory = {}) {
  test_support::RunOptions options;
  options.environment = std::move(environment);
  options.working_directory = std::move(working_directory);
  return options;
}

std::string search_path() {
  const char* path = std::getenv("PATH");
  return std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin");
}

// One member of an archive, as unzip prints it.
std::string unzipped(const fs::path& archive, const std::string& member) {
  const Finished unzip = run(QUILLET_UNZIP, {"-p", archive.string(), member}, {});
  return unzip.status == 0 ? unzip.output : "unzip failed: " + unzip.output;
}

std::string archive_list(const PtySession& s) {
  std::string text;
  for (int row = 0; row < kList.height; ++row) {
    text += s.cells(kList.top + row, kList.left, kList.width) + "\n";
  }
  return text;
}

using test_support::main_window_shown;

class InstalledCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    const Finished install =
        run(QUILLET_CMAKE, {"--install", QUILLET_BUILD_DIR, "--prefix", "/usr"},
            options({"DESTDIR=" + stage_.path().string()}));
    ASSERT_EQ(install.status, 0) << install.output;
    // The Z: folder is found from the program's own location only when nothing names it.
    ASSERT_EQ(std::getenv("DOSDRIVE_Z"), nullptr);
  }

  fs::path program() const { return stage_.path() / "usr/bin/quillet"; }
  fs::path tool_folder() const { return stage_.path() / "usr/libexec/quillet"; }

  // The staged quillet in a pseudo-terminal, drive D: and its working folder the scratch
  // folder of archives.
  std::unique_ptr<PtySession> start_program() const {
    return std::make_unique<PtySession>(
        e2e::on_drive_d(program().string(), files_.path().string(), {"COMSPEC=Z:\\COMMAND.COM"}));
  }

  ScratchFolder stage_;
  ScratchFolder files_;
};

TEST_F(InstalledCopy, InterpreterAndArchiverTakeTheirOwnFolderAsZ) {
  // A file only the staged Z: folder holds, stored through a Z: path by the staged
  // interpreter running the archiver it finds in Z:.
  write_file(tool_folder() / "MARKER.TXT", "staged");
  const Finished stamped =
      run(tool_folder() / "COMMAND.COM", {"/C", "PKZIP -U D:\\A.ZIP Z:\\MARKER.TXT"},
          options({"DOSDRIVE_D=" + files_.path().string()}, files_.path()));
  EXPECT_EQ(stamped.status, 0) << stamped.output;
  EXPECT_EQ(unzipped(files_ / "A.ZIP", "MARKER.TXT"), "staged");
}

// The archiver's fault-injection hooks exist in its test build only: the installed folder
// holds the three programs and none of them knows the hooks' names.
TEST_F(InstalledCopy, CarriesNoTestHooks) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tool_folder())) {
    names.push_back(entry.path().filename().string());
    const std::string bytes = read_file(entry.path());
    for (const char* hook : {"_KILL_AFTER_STEP", "_INTERRUPT_AFTER_STEP"}) {
      EXPECT_EQ(bytes.find(hook), std::string::npos) << entry.path() << " knows " << hook;
    }
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"COMMAND.COM", "PKZIP.EXE"}));
}

TEST_F(InstalledCopy, HelpNamesTheInstalledManualPage) {
  const Finished help = run(program(), {"--help"}, {});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.ends_with("\nThe manual page tells the rest: man quillet\n"))
      << help.output;
}

TEST_F(InstalledCopy, ProgramListsItsZFolderFromBesideItself) {
  write_file(tool_folder() / "MARKER.TXT", "staged");
  const auto session = start_program();
  ASSERT_TRUE(session->wait_for(main_window_shown)) << session->screen_text();
  session->send_keys("Z:\\*.*");
  session->tab();
  EXPECT_TRUE(session->wait_for([](const PtySession& s) {
    const std::string list = archive_list(s);
    return list.find("COMMAND.COM") != std::string::npos &&
           list.find("MARKER.TXT") != std::string::npos &&
           list.find("PKZIP.EXE") != std::string::npos;
  })) << session->screen_text();
  session->alt('q');
  EXPECT_EQ(session->wait_exit().code, 0);
}

TEST_F(InstalledCopy, BatchStampsEveryArchive) {
  test_support::make_archive(files_ / "a.zip", {{"readme.txt", "first archive"}});
  test_support::make_archive(files_ / "b.zip", {{"readme.txt", "second archive"}});
  const auto session = start_program();
  ASSERT_TRUE(session->wait_for(main_window_shown)) << session->screen_text();

  session->send_keys("D:\\*.ZIP");
  session->tab();
  ASSERT_TRUE(session->wait_for([](const PtySession& s) {
    const std::string list = archive_list(s);
    const std::size_t a = list.find("A.ZIP");
    return a != std::string::npos && list.find("B.ZIP", a) != std::string::npos;
  })) << session->screen_text();
  session->tab();
  // The description box, inside its border: one line per archive.
  session->click(kBox.top + 1, kBox.left + 2);
  session->send_keys("alpha");
  session->enter();
  session->send_keys("beta");
  session->enter();
  ASSERT_TRUE(session->wait_for_text("beta")) << session->screen_text();
  session->alt('g');
  ASSERT_TRUE(session->wait_for_text("Stamped 2 archives.", kBatchTimeout))
      << session->screen_text();
  session->enter();

  ASSERT_TRUE(session->wait_for(
      [](const PtySession& s) {
        return main_window_shown(s) && archive_list(s).find(".ZIP") == std::string::npos &&
               s.cells(kText2.top, kText2.left, kText2.width).find("ZIP") == std::string::npos;
      },
      kBatchTimeout))
      << session->screen_text();
  EXPECT_EQ(unzipped(files_ / "a.zip", "FILE_ID.DIZ"), "alpha");
  EXPECT_EQ(unzipped(files_ / "b.zip", "FILE_ID.DIZ"), "beta");
  EXPECT_EQ(unzipped(files_ / "b.zip", "readme.txt"), "second archive");
  EXPECT_FALSE(std::filesystem::exists(files_ / "FILE_ID.DIZ"));

  session->alt('q');
  const e2e::ExitStatus status = session->wait_exit();
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(session->terminal_problems(), "");
}

// The Debian package, made by cpack from the build folder into a scratch folder.
class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(QUILLET_DPKG_DEB).empty()) GTEST_SKIP() << "dpkg-deb is not installed";
    const Finished pack =
        run(QUILLET_CPACK,
            {"-G", "DEB", "--config", std::string(QUILLET_BUILD_DIR) + "/CPackConfig.cmake", "-B",
             out_.path().string()},
            options({search_path()}, out_.path()));
    ASSERT_EQ(pack.status, 0) << pack.output;
    for (const auto& entry : fs::directory_iterator(out_.path())) {
      if (entry.path().extension() == ".deb") package_ = entry.path();
    }
    ASSERT_FALSE(package_.empty()) << pack.output;
  }

  // The package's files, unpacked into a folder of their own.
  fs::path unpacked() const {
    const fs::path folder = out_ / "unpacked";
    const Finished unpack = run(QUILLET_DPKG_DEB, {"-x", package_.string(), folder.string()}, {});
    EXPECT_EQ(unpack.status, 0) << unpack.output;
    return folder;
  }

  ScratchFolder out_;
  fs::path package_;
};

TEST_F(DebianPackage, HoldsTheLayoutAndNamesTheLibraries) {
  const Finished contents = run(QUILLET_DPKG_DEB, {"-c", package_.string()}, {});
  ASSERT_EQ(contents.status, 0) << contents.output;
  for (const char* file :
       {"./usr/bin/quillet", "./usr/libexec/quillet/COMMAND.COM", "./usr/libexec/quillet/PKZIP.EXE",
        "./usr/share/man/man1/quillet.1.gz", "./usr/share/doc/quillet/copyright",
        "./usr/share/doc/quillet/changelog.gz", "./usr/share/lintian/overrides/quillet"}) {
    EXPECT_NE(contents.output.find(std::string(file) + "\n"), std::string::npos) << file << "\n"
                                                                                 << contents.output;
  }
  const Finished depends = run(QUILLET_DPKG_DEB, {"-f", package_.string(), "Depends"}, {});
  ASSERT_EQ(depends.status, 0) << depends.output;
  for (const char* library : {"libncursesw6", "libc6"}) {
    EXPECT_NE(depends.output.find(library), std::string::npos) << depends.output;
  }
  EXPECT_EQ(depends.output.find("libzip"), std::string::npos) << depends.output;
}

// lintian passes the package with no error or warning, shows no hardening tag among its
// notes, and uses every override; the overrides are only the documented exceptions.
TEST_F(DebianPackage, LintianFindsNothingBeyondTheDocumentedOverrides) {
  if (std::string(QUILLET_LINTIAN).empty()) GTEST_SKIP() << "lintian is not installed";
  const Finished lintian =
      run(QUILLET_LINTIAN, {"--fail-on", "error,warning", "--display-info", package_.string()},
          options({search_path(), "LC_ALL=C.UTF-8"}));
  EXPECT_EQ(lintian.status, 0) << lintian.output;
  for (const char* tag : {"hardening-", "unused-override", "mismatched-override", "alien-tag"}) {
    EXPECT_EQ(lintian.output.find(tag), std::string::npos) << tag << "\n" << lintian.output;
  }

  std::vector<std::string> overrides;
  std::istringstream lines(read_file(unpacked() / "usr/share/lintian/overrides/quillet"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') overrides.push_back(line);
  }
  EXPECT_EQ(overrides, (std::vector<std::string>{
                           "quillet: statically-linked-binary [usr/libexec/quillet/COMMAND.COM]",
                           "quillet: statically-linked-binary [usr/libexec/quillet/PKZIP.EXE]",
                           "quillet: hardening-no-fortify-functions [usr/bin/quillet]"}));
}

// The copyright file gives the licence of LICENSE, terms and all; the changelog's latest
// entry is for the version being built.
TEST_F(DebianPackage, DocumentsTheLicenceAndThisVersion) {
  const fs::path docs = unpacked() / "usr/share/doc/quillet";
  const std::string copyright = read_file(docs / "copyright");
  EXPECT_NE(copyright.find("\nCopyright: 2026 The Quillet developers\nLicense: Expat\n"),
            std::string::npos)
      << copyright;
  // Each line of the terms, as a field's continuation line.
  const std::string licence = read_file(fs::path(QUILLET_SOURCE_DIR) / "LICENSE");
  std::istringstream terms(licence.substr(licence.find("Permission")));
  for (std::string line; std::getline(terms, line);) {
    const std::string field_line = "\n " + (line.empty() ? std::string(".") : line) + "\n";
    EXPECT_NE(copyright.find(field_line), std::string::npos) << line << "\n" << copyright;
  }

  const Finished changelog =
      run(test_support::host_program("gzip"), {"-d", "-c", (docs / "changelog.gz").string()}, {});
  ASSERT_EQ(changelog.status, 0) << changelog.output;
  EXPECT_EQ(changelog.output.rfind(std::string("quillet (") + QUILLET_VERSION + ") ", 0), 0)
      << changelog.output;
}

}  // namespace
