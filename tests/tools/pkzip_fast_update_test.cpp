// The in-place update: only the tail from FILE_ID.DIZ (or from the central directory) on is
// rewritten, and a crash or a full disk at any write step leaves the old archive or the new
// one, byte for byte, once the next run has looked at the undo record.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <sys/file.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include "dos/exit_status.h"
#include "tools/pkzip_fixture.h"

namespace {

using namespace pkzip_testing;

constexpr int kWriteSteps = 8;  // the in-place update's write steps, numbered from 1
constexpr std::size_t kDataSize = 300000;
constexpr std::string_view kNewDiz = "new description, longer than the old one";

// How an archive is made: by zip with these options, or by Python writing to a pipe (which
// gives every entry a data descriptor).
enum class Maker { kZip, kPythonStream };

struct ArchiveCase {
  const char* label;
  Maker maker;
  std::vector<std::string> zip_options;
  bool holds_diz;
  std::string comment;
};

const ArchiveCase kCases[] = {
    {"replacing the last entry", Maker::kZip, {}, true, ""},
    {"first stamping", Maker::kZip, {}, false, ""},
    {"ZIP64 records", Maker::kZip, {"-fz"}, true, ""},
    {"ZIP64 records, first stamping", Maker::kZip, {"-fz"}, false, ""},
    {"archive comment", Maker::kZip, {}, true, "kept comment"},
    {"data descriptors", Maker::kPythonStream, {}, true, ""},
};

class PkzipFastUpdate : public Pkzip {
 protected:
  std::filesystem::path archive() const { return x_ / "A.ZIP"; }

  // Makes old.zip from data.bin and, when asked, an old FILE_ID.DIZ; writes the newer
  // FILE_ID.DIZ to stamp with.
  void make_old(const ArchiveCase& c) {
    write_file(x_ / "data.bin", random_bytes(kDataSize, 7));
    write_file(x_ / "FILE_ID.DIZ", "old description");
    std::vector<std::string> files{"data.bin"};
    if (c.holds_diz) files.push_back("FILE_ID.DIZ");
    std::filesystem::remove(x_ / "old.zip");
    for (const std::string& file : files) set_mtime(x_ / file, kHeldTime);
    if (c.maker == Maker::kZip) {
      std::vector<std::string> arguments{"-q"};
      arguments.insert(arguments.end(), c.zip_options.begin(), c.zip_options.end());
      arguments.push_back("old.zip");
      arguments.insert(arguments.end(), files.begin(), files.end());
      const auto made = test_support::run(
          "/usr/bin/zip", arguments,
          {.environment = {}, .file_size_limit = std::nullopt, .working_directory = x_.path()});
      ASSERT_EQ(made.status, 0) << made.output;
    } else {
      std::vector<std::string> arguments{"old.zip"};
      arguments.insert(arguments.end(), files.begin(), files.end());
      python(
          "import sys, zipfile\n"
          "with open(sys.argv[1], 'wb') as out:\n"
          "  class Pipe:\n"
          "    def write(self, b): return out.write(b)\n"
          "    def flush(self): out.flush()\n"
          "  with zipfile.ZipFile(Pipe(), 'w', zipfile.ZIP_DEFLATED) as z:\n"
          "    for name in sys.argv[2:]: z.write(name)\n",
          arguments);
    }
    if (!c.comment.empty()) {
      zip_t* commented = zip_open((x_ / "old.zip").c_str(), 0, nullptr);
      zip_set_archive_comment(commented, c.comment.data(),
                              static_cast<zip_uint16_t>(c.comment.size()));
      ASSERT_EQ(zip_close(commented), 0);
    }
    old_ = read_file(x_ / "old.zip");
    write_file(x_ / "FILE_ID.DIZ", std::string(kNewDiz));
    set_mtime(x_ / "FILE_ID.DIZ", kHeldTime + 60);
  }

  test_support::Finished stamp(std::optional<off_t> file_size_limit = std::nullopt) const {
    return stamp_by(QUILLET_PKZIP_EXE, {}, file_size_limit);
  }
  // The same by the archiver's test build, with hooks set: "NAME=step".
  test_support::Finished stamp_with_hook(const std::string& hook,
                                         std::vector<std::string> more = {}) const {
    more.push_back(hook);
    return stamp_by(QUILLET_PKZIP_TEST_EXE, more, std::nullopt);
  }
  test_support::Finished stamp_by(const std::filesystem::path& program,
                                  std::vector<std::string> environment,
                                  std::optional<off_t> file_size_limit) const {
    environment.push_back("DOSDRIVE_X=" + x_.path().string());
    return test_support::run(program, {"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"},
                             {.environment = environment,
                              .file_size_limit = file_size_limit,
                              .working_directory = x_.path()});
  }

  // A run that changes nothing (data.bin is current) but recovers what a crash left.
  test_support::Finished recovery_run() const { return pkzip({"-U", "X:\\A.ZIP", "X:\\DATA.BIN"}); }

  std::string old_;
};

// Lines of zipcmp that tell a difference name only FILE_ID.DIZ.
void expect_only_diz_differs(const std::filesystem::path& old_archive,
                             const std::filesystem::path& new_archive) {
  const auto compared =
      test_support::run("/usr/bin/zipcmp", {old_archive.string(), new_archive.string()}, {});
  EXPECT_EQ(compared.status, 1) << compared.output;
  std::size_t start = 0;
  int differences = 0;
  while (start < compared.output.size()) {
    const std::size_t end = compared.output.find('\n', start);
    const std::string line = compared.output.substr(start, end - start);
    start = end == std::string::npos ? compared.output.size() : end + 1;
    if (line.starts_with("---") || line.starts_with("+++")) continue;
    if (!line.starts_with('-') && !line.starts_with('+')) continue;
    ++differences;
    EXPECT_NE(line.find("FILE_ID.DIZ"), std::string::npos) << compared.output;
  }
  EXPECT_GT(differences, 0) << compared.output;
}

TEST_F(PkzipFastUpdate, RewritesOnlyTheTailAndKeepsEverythingElse) {
  for (const ArchiveCase& c : kCases) {
    SCOPED_TRACE(c.label);
    make_old(c);
    write_file(archive(), old_);
    std::filesystem::permissions(archive(), std::filesystem::perms(0640));
    const struct stat before = status_of(archive());
    const auto finished = stamp();
    ASSERT_EQ(finished.status, 0) << finished.output;
    const std::string now = read_file(archive());
    EXPECT_EQ(status_of(archive()).st_ino, before.st_ino);  // changed in place, not replaced
    EXPECT_EQ(status_of(archive()).st_mode & 07777, 0640U);
    EXPECT_EQ(now.substr(0, kDataSize), old_.substr(0, kDataSize));
    EXPECT_TRUE(temp_files(x_.path()).empty());
    const Archive after = read_archive(archive());
    const Entry* diz = find_entry(after, "FILE_ID.DIZ");
    ASSERT_NE(diz, nullptr);
    EXPECT_EQ(diz->size, kNewDiz.size());
    EXPECT_EQ(diz->mtime, kHeldTime + 60);
    EXPECT_EQ(after.entries.back().name, "FILE_ID.DIZ");
    EXPECT_EQ(after.comment, c.comment);
    expect_valid(archive());
    write_file(x_ / "old.zip", old_);
    expect_only_diz_differs(x_ / "old.zip", archive());

    // The same file again is current: nothing is written.
    EXPECT_NE(stamp().output.find("Current: FILE_ID.DIZ"), std::string::npos);
    EXPECT_EQ(read_file(archive()), now);
  }
}

// With the undo record in the archive's attribute, set whole at once, and with the record as a
// file beside the archive, written in two halves.
TEST_F(PkzipFastUpdate, ACrashAfterAnyWriteStepLeavesTheOldOrTheNewArchive) {
  for (const bool record_file : {false, true}) {
    SCOPED_TRACE(record_file ? "undo record as a file" : "undo record in the attribute");
    const std::vector<std::string> form =
        record_file ? std::vector<std::string>{"QUILLET_PKZIP_UNDO_FILES=1"}
                    : std::vector<std::string>{};
    for (const ArchiveCase& c : kCases) {
      SCOPED_TRACE(c.label);
      make_old(c);
      write_file(archive(), old_);
      ASSERT_EQ(stamp().status, 0);
      const std::string updated = read_file(archive());
      for (int step = 1; step <= kWriteSteps; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step));
        write_file(archive(), old_);
        const auto killed =
            stamp_with_hook("QUILLET_PKZIP_KILL_AFTER_STEP=" + std::to_string(step), form);
        EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.output;
        // Once the archive holds the whole new tail, the undo record left beside it (as when
        // its removal is lost) must not bring back the old archive.
        const bool done = read_file(archive()) == updated;
        EXPECT_EQ(done, step >= kWriteSteps - 2 ||
                            (step == kWriteSteps - 3 && old_.size() <= updated.size()));

        const auto recovered = recovery_run();
        EXPECT_EQ(recovered.status, 0) << recovered.output;
        // A half-written undo record file is recognised as torn and dropped: the archive is
        // unchanged. An attribute is whole from the first step on, and puts back the old tail.
        const bool torn =
            recovered.output.find("Removed an unfinished undo record") != std::string::npos;
        const bool restored = recovered.output.find("Restored X:\\A.ZIP") != std::string::npos;
        const bool finished =
            recovered.output.find("undo record of a finished update") != std::string::npos;
        EXPECT_EQ(torn, record_file && step == 1) << recovered.output;
        EXPECT_EQ(restored, (step > 1 || !record_file) && !done) << recovered.output;
        EXPECT_EQ(finished, done && step < kWriteSteps) << recovered.output;
        EXPECT_TRUE(read_file(archive()) == (done ? updated : old_));
        EXPECT_TRUE(temp_files(x_.path()).empty());

        EXPECT_EQ(stamp().status, 0);
        EXPECT_TRUE(read_file(archive()) == updated);
      }
    }
  }
}

// The undo record is the archive's attribute when it fits, and a file beside the archive when
// the old tail is too large for one (here a central directory of 120 entries).
TEST_F(PkzipFastUpdate, TheUndoRecordIsTheArchivesAttributeWhenItFitsAndAFileOtherwise) {
  const std::filesystem::path record_file = x_ / ".A.ZIP.pkzip-undo";
  for (const bool many_entries : {false, true}) {
    SCOPED_TRACE(many_entries ? "120 entries" : "one entry");
    make_old(kCases[0]);
    if (many_entries) {
      std::vector<std::string> names{"data.bin"};  // current: the recovery run keeps it
      for (int i = 0; i < 120; ++i) {
        names.push_back("F" + std::to_string(i) + ".TXT");
        write_file(x_ / names.back(), "x");
      }
      names.push_back("FILE_ID.DIZ");
      write_file(x_ / "FILE_ID.DIZ", "old description");
      std::filesystem::remove(archive());
      make_archive("A.ZIP", names);
      old_ = read_file(archive());
      write_file(x_ / "FILE_ID.DIZ", std::string(kNewDiz));
      set_mtime(x_ / "FILE_ID.DIZ", kHeldTime + 60);
    }
    write_file(archive(), old_);
    const int step = static_cast<int>(pkzip::WriteStep::kTailFirstHalf);
    const auto killed = stamp_with_hook("QUILLET_PKZIP_KILL_AFTER_STEP=" + std::to_string(step));
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.output;
    const bool attached = getxattr(archive().c_str(), pkzip::kUndoAttribute, nullptr, 0) > 0;
    EXPECT_EQ(attached, !many_entries);
    EXPECT_EQ(std::filesystem::exists(record_file), many_entries);
    const auto recovered = recovery_run();
    EXPECT_EQ(recovered.status, 0) << recovered.output;
    EXPECT_NE(recovered.output.find("Restored X:\\A.ZIP"), std::string::npos) << recovered.output;
    EXPECT_TRUE(read_file(archive()) == old_);
    EXPECT_TRUE(temp_files(x_.path()).empty());
  }
}

// Only the archiver sets the attribute, whole, and whoever may set it may write the archive:
// one that does not fit the archive as it is is removed with a line, and the run goes on with
// the archive as it stands.
TEST_F(PkzipFastUpdate, AnUndoAttributeThatDoesNotFitTheArchiveIsRemoved) {
  make_old(kCases[0]);
  write_file(archive(), old_);
  const int step = static_cast<int>(pkzip::WriteStep::kTailFirstHalf);
  ASSERT_EQ(stamp_with_hook("QUILLET_PKZIP_KILL_AFTER_STEP=" + std::to_string(step)).status,
            128 + SIGKILL);
  std::string record(pkzip::kMaxAttachedRecord, '\0');
  const ssize_t size =
      getxattr(archive().c_str(), pkzip::kUndoAttribute, record.data(), record.size());
  ASSERT_GT(size, 0);
  record.resize(static_cast<std::size_t>(size));
  const std::string left = read_file(archive());
  std::string other_inode = record;
  other_inode[16] = static_cast<char>(other_inode[16] ^ 1);  // the inode number's lowest byte
  const std::size_t checked = other_inode.size() - 4;
  std::uint32_t crc =
      pkzip::undo_checksum(reinterpret_cast<const unsigned char*>(other_inode.data()), checked);
  for (std::size_t at = checked; at < other_inode.size(); ++at, crc >>= 8) {
    other_inode[at] = static_cast<char>(crc & 0xFF);
  }
  struct AttributeCase {
    const char* label;
    std::string value;
    std::string archive;  // what the file holds when the run begins
    const char* line;
  };
  const AttributeCase cases[] = {
      {"not a record", "not a record", old_, "Removed an unfinished undo record of X:\\A.ZIP"},
      {"a record cut short", record.substr(0, record.size() - 1), old_,
       "Removed an unfinished undo record of X:\\A.ZIP"},
      {"larger than any record", std::string(4000, 'x'), old_,
       "Removed an unfinished undo record of X:\\A.ZIP"},
      // As when the archive and its attribute are copied into a new file.
      {"a record of another file", other_inode, "",
       "Removed an undo record beside X:\\A.ZIP that "},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(archive(), c.archive.empty() ? left : c.archive);
    ASSERT_EQ(setxattr(archive().c_str(), pkzip::kUndoAttribute, c.value.data(), c.value.size(), 0),
              0);
    const std::string before = read_file(archive());
    const auto run = recovery_run();
    // The archive of another file is the one the killed update left, and stays as it is.
    const dos::ExitStatus status =
        c.archive.empty() ? dos::ExitStatus::kArchiverDamaged : dos::ExitStatus::kSuccess;
    EXPECT_EQ(run.status, dos::status_number(status)) << run.output;
    EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
    EXPECT_TRUE(read_file(archive()) == before);
    EXPECT_TRUE(temp_files(x_.path()).empty());
  }
}

// An interrupted update is undone first, even by a run whose file to put in is missing.
TEST_F(PkzipFastUpdate, RecoveryComesBeforeTheFilesToPutIn) {
  make_old(kCases[0]);
  write_file(archive(), old_);
  const int step = static_cast<int>(pkzip::WriteStep::kTailFirstHalf);
  const auto killed = stamp_with_hook("QUILLET_PKZIP_KILL_AFTER_STEP=" + std::to_string(step));
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.output;
  const auto missing = pkzip({"-U", "X:\\A.ZIP", "X:\\MISSING.TXT"});
  EXPECT_EQ(missing.status, 2) << missing.output;
  EXPECT_NE(missing.output.find("Restored X:\\A.ZIP"), std::string::npos) << missing.output;
  EXPECT_NE(missing.output.find("MISSING.TXT"), std::string::npos) << missing.output;
  EXPECT_TRUE(read_file(archive()) == old_);
  EXPECT_TRUE(temp_files(x_.path()).empty());
}

// The hooks live in the test build only: the archiver that is installed ignores them.
TEST_F(PkzipFastUpdate, TheProductArchiverHasNoFaultHooks) {
  make_old(kCases[0]);
  write_file(archive(), old_);
  for (const char* hook :
       {"QUILLET_PKZIP_KILL_AFTER_STEP=4", "QUILLET_PKZIP_INTERRUPT_AFTER_STEP=4"}) {
    SCOPED_TRACE(hook);
    const auto finished = stamp_by(QUILLET_PKZIP_EXE, {hook}, std::nullopt);
    EXPECT_EQ(finished.status, 0) << finished.output;
    EXPECT_EQ(find_entry(read_archive(archive()), "FILE_ID.DIZ")->size, kNewDiz.size());
    write_file(archive(), old_);
  }
}

// Ctrl+C (SIGINT) at any write step waits until the update is complete: the archiver then
// ends by the signal, with the new archive in place and no undo record left behind.
TEST_F(PkzipFastUpdate, AnInterruptDuringTheWriteStepsTakesEffectOnceTheUpdateIsDone) {
  const ArchiveCase& replacing = kCases[0];
  make_old(replacing);
  write_file(archive(), old_);
  ASSERT_EQ(stamp().status, 0);
  const std::string updated = read_file(archive());
  for (int step = 1; step <= kWriteSteps; ++step) {
    SCOPED_TRACE("interrupted after step " + std::to_string(step));
    write_file(archive(), old_);
    const auto interrupted =
        stamp_with_hook("QUILLET_PKZIP_INTERRUPT_AFTER_STEP=" + std::to_string(step));
    EXPECT_EQ(interrupted.status, 128 + SIGINT) << interrupted.output;
    EXPECT_NE(interrupted.output.find("Updating: FILE_ID.DIZ"), std::string::npos);
    EXPECT_TRUE(read_file(archive()) == updated);
    EXPECT_TRUE(temp_files(x_.path()).empty());
  }
}

// A file size limit makes the writes of the new tail fail as a full disk would: above the old
// length (the old tail then goes back at once), or below it (where putting the old tail back
// fails too, so the undo record stays for the next run).
TEST_F(PkzipFastUpdate, AFullDiskWhileWritingTheTailBringsBackTheOldArchive) {
  const ArchiveCase& first_stamping = kCases[1];
  make_old(first_stamping);
  const auto size = static_cast<off_t>(old_.size());
  const std::pair<const char*, off_t> limits[] = {
      {"limit past the old end", size + 8},
      {"limit inside the old central directory", size - 40},
  };
  for (const auto& [label, limit] : limits) {
    SCOPED_TRACE(label);
    write_file(archive(), old_);
    const auto finished = stamp(limit);
    EXPECT_EQ(finished.status, 5) << finished.output;
    EXPECT_NE(finished.output.find("Disk full"), std::string::npos) << finished.output;
    if (limit > size) {
      EXPECT_TRUE(read_file(archive()) == old_);
      EXPECT_TRUE(temp_files(x_.path()).empty());
    }
    EXPECT_EQ(recovery_run().status, 0);
    EXPECT_TRUE(read_file(archive()) == old_);
    EXPECT_TRUE(temp_files(x_.path()).empty());
  }
}

// Where the in-place update does not apply, the archive is written anew and renamed over.
TEST_F(PkzipFastUpdate, OtherArchivesAreRewrittenWhole) {
  struct RewriteCase {
    const char* label;
    std::vector<std::string> held;
    std::vector<std::string> stamped;
  };
  const RewriteCase cases[] = {
      {"FILE_ID.DIZ held in front of other entries",
       {"FILE_ID.DIZ", "data.bin"},
       {"X:\\FILE_ID.DIZ"}},
      {"two files change", {"data.bin"}, {"X:\\FILE_ID.DIZ", "X:\\DATA.BIN"}},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(x_ / "data.bin", random_bytes(kDataSize, 8));
    write_file(x_ / "FILE_ID.DIZ", "old");
    std::filesystem::remove(archive());
    make_archive("A.ZIP", c.held);
    const struct stat before = status_of(archive());
    write_file(x_ / "FILE_ID.DIZ", "new description");
    set_mtime(x_ / "FILE_ID.DIZ", kHeldTime + 60);
    set_mtime(x_ / "data.bin", kHeldTime + 60);
    std::vector<std::string> arguments{"-U", "X:\\A.ZIP"};
    arguments.insert(arguments.end(), c.stamped.begin(), c.stamped.end());
    const auto finished = pkzip(arguments);
    EXPECT_EQ(finished.status, 0) << finished.output;
    EXPECT_NE(status_of(archive()).st_ino, before.st_ino);
    EXPECT_EQ(find_entry(read_archive(archive()), "FILE_ID.DIZ")->size, 15U);
    EXPECT_TRUE(temp_files(x_.path()).empty());
    expect_valid(archive());
  }
}

// PKZIP.EXE needs no libzip on either route: with a broken one in the way the in-place update
// and a new archive both work, and so does a copy of PKZIP.EXE alone in a folder of its own.
TEST_F(PkzipFastUpdate, NeedsNoLibzip) {
  make_old(kCases[0]);
  write_file(archive(), old_);
  const std::filesystem::path libraries = x_ / "lib";
  std::filesystem::create_directory(libraries);
  write_file(libraries / "libzip.so.4", "not a library");
  const auto run_pkzip = [&](const std::filesystem::path& program, const std::string& archive_name,
                             std::vector<std::string> environment) {
    environment.push_back("DOSDRIVE_X=" + x_.path().string());
    return test_support::run(program, {"-U", archive_name, "X:\\FILE_ID.DIZ"},
                             {.environment = environment,
                              .file_size_limit = std::nullopt,
                              .working_directory = x_.path()});
  };
  const std::string broken = "LD_LIBRARY_PATH=" + libraries.string();
  const auto in_place = run_pkzip(QUILLET_PKZIP_EXE, "X:\\A.ZIP", {broken});
  EXPECT_EQ(in_place.status, 0) << in_place.output;
  EXPECT_EQ(find_entry(read_archive(archive()), "FILE_ID.DIZ")->size, kNewDiz.size());

  const auto created = run_pkzip(QUILLET_PKZIP_EXE, "X:\\NEW.ZIP", {broken});
  EXPECT_EQ(created.status, 0) << created.output;
  EXPECT_EQ(find_entry(read_archive(x_ / "NEW.ZIP"), "FILE_ID.DIZ")->size, kNewDiz.size());

  const std::filesystem::path alone = x_ / "alone";
  std::filesystem::create_directory(alone);
  std::filesystem::copy_file(QUILLET_PKZIP_EXE, alone / "PKZIP.EXE");
  const auto by_itself = run_pkzip(alone / "PKZIP.EXE", "X:\\ALONE.ZIP", {});
  EXPECT_EQ(by_itself.status, 0) << by_itself.output;
  EXPECT_EQ(find_entry(read_archive(x_ / "ALONE.ZIP"), "FILE_ID.DIZ")->size, kNewDiz.size());
}

// Another program's lock: the run says it waits, goes on once the lock is let go, and gives
// up with a status of its own, the archive untouched, when it is held for the whole wait.
TEST_F(PkzipFastUpdate, WaitsForAHeldLockThenGoesOnOrGivesUp) {
  make_old(kCases[0]);
  write_file(archive(), old_);
  const int held = open(archive().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::vector<std::string> arguments{"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"};
  const std::string waiting = "Waiting for another program to finish with X:\\A.ZIP";

  const auto given_up = test_support::run(
      QUILLET_PKZIP_TEST_EXE, arguments,
      {.environment = {"DOSDRIVE_X=" + x_.path().string(), "QUILLET_PKZIP_LOCK_WAIT_S=1"},
       .file_size_limit = std::nullopt,
       .working_directory = x_.path()});
  EXPECT_EQ(given_up.status, 6) << given_up.output;
  EXPECT_NE(given_up.output.find(waiting), std::string::npos) << given_up.output;
  EXPECT_NE(given_up.output.find("X:\\A.ZIP is in use by another program; left unchanged"),
            std::string::npos)
      << given_up.output;
  EXPECT_TRUE(read_file(archive()) == old_);

  const std::filesystem::path output = x_ / "output";
  const pid_t child = test_support::start(QUILLET_PKZIP_EXE, arguments,
                                          {.environment = {"DOSDRIVE_X=" + x_.path().string()},
                                           .file_size_limit = std::nullopt,
                                           .working_directory = x_.path()},
                                          output);
  while (read_file(output).find(waiting) == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(read_file(archive()) == old_);
  close(held);
  EXPECT_EQ(test_support::wait_status(child), 0) << read_file(output);
  EXPECT_EQ(find_entry(read_archive(archive()), "FILE_ID.DIZ")->size, kNewDiz.size());
}

}  // namespace
