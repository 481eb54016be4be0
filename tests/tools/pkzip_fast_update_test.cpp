// The in-place update: only the tail from FILE_ID.DIZ (or from the central directory) on is
// rewritten, and a crash or a full disk at any write step leaves the old archive or the new
// one, byte for byte, once the next run has looked at the undo record.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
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

// What the next run makes of an update killed after each write step, with the undo record in
// the archive (a small attribute, and the old tail written past the archive's ends) and as a
// file beside the archive.
TEST_F(PkzipFastUpdate, ACrashAfterAnyWriteStepLeavesTheOldOrTheNewArchive) {
  enum class Next { kTorn, kRestored, kFinished, kNothing };
  // By step, from 1: the old tail saved (two halves) and flushed, the new tail written (two
  // halves), the archive flushed, cut to its new length, the record removed.
  const Next in_archive[kWriteSteps] = {Next::kTorn,     Next::kTorn,     Next::kTorn,
                                        Next::kRestored, Next::kFinished, Next::kFinished,
                                        Next::kFinished, Next::kNothing};
  // A record file written in full puts its old tail back even before the archive changed.
  const Next in_file[kWriteSteps] = {Next::kTorn,     Next::kRestored, Next::kRestored,
                                     Next::kRestored, Next::kFinished, Next::kFinished,
                                     Next::kFinished, Next::kNothing};
  for (const bool record_file : {false, true}) {
    SCOPED_TRACE(record_file ? "undo record as a file" : "undo record in the archive");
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
        // The archive is the new one as soon as it is cut, or, with the record beside it and
        // an archive that does not shrink, as soon as its new tail is written.
        const bool done = read_file(archive()) == updated;
        EXPECT_EQ(done, step >= 7 || (record_file && step >= 5 && old_.size() <= updated.size()));

        const Next next = (record_file ? in_file : in_archive)[step - 1];
        const auto recovered = recovery_run();
        EXPECT_EQ(recovered.status, 0) << recovered.output;
        const std::string& output = recovered.output;
        EXPECT_EQ(output.find("Removed an unfinished undo record") != std::string::npos,
                  next == Next::kTorn)
            << output;
        EXPECT_EQ(output.find("Restored X:\\A.ZIP") != std::string::npos, next == Next::kRestored)
            << output;
        EXPECT_EQ(output.find("undo record of a finished update") != std::string::npos,
                  next == Next::kFinished)
            << output;
        const bool is_new = next == Next::kFinished || next == Next::kNothing;
        EXPECT_TRUE(read_file(archive()) == (is_new ? updated : old_));
        EXPECT_TRUE(temp_files(x_.path()).empty());

        EXPECT_EQ(stamp().status, 0);
        EXPECT_TRUE(read_file(archive()) == updated);
      }
    }
  }
}

// Kills an update of the archive, made of `names` with FILE_ID.DIZ last, once its new tail is
// half written.
class PkzipUndoRecord : public PkzipFastUpdate {
 protected:
  void make_old_of(std::size_t entries, const std::string& old_diz = "old description") {
    make_old(kCases[0]);
    if (entries == 0 && old_diz == "old description") return;
    std::vector<std::string> names{"data.bin"};  // current: the recovery run keeps it
    for (std::size_t i = 0; i < entries; ++i) {
      names.push_back("F" + std::to_string(i) + ".TXT");
      write_file(x_ / names.back(), "x");
    }
    names.push_back("FILE_ID.DIZ");
    write_file(x_ / "FILE_ID.DIZ", old_diz);
    std::filesystem::remove(archive());
    make_archive("A.ZIP", names);
    old_ = read_file(archive());
    write_file(x_ / "FILE_ID.DIZ", std::string(kNewDiz));
    set_mtime(x_ / "FILE_ID.DIZ", kHeldTime + 60);
  }

  void kill_half_way(std::vector<std::string> more = {}) {
    write_file(archive(), old_);
    const int step = static_cast<int>(pkzip::WriteStep::kTailFirstHalf);
    const auto killed =
        stamp_with_hook("QUILLET_PKZIP_KILL_AFTER_STEP=" + std::to_string(step), std::move(more));
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.output;
  }

  std::string attribute() const {
    std::string value(pkzip::kMaxAttachedRecord, '\0');
    const ssize_t size =
        getxattr(archive().c_str(), pkzip::kUndoAttribute, value.data(), value.size());
    value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    return value;
  }
};

// The undo record of the update in place is a small attribute, small enough for ext4 to keep in
// the inode, and the old tail is saved in the archive past its old and its new end, with no
// file beside; for a central directory of 120 entries too. An old tail of more than 1 MiB (here
// the old FILE_ID.DIZ) is saved in a file beside the archive instead.
TEST_F(PkzipUndoRecord, IsASmallAttributeWithTheOldTailSavedPastTheArchivesEnds) {
  struct SizeCase {
    const char* label;
    std::size_t entries;
    std::string old_diz;
    bool in_archive;
  };
  const SizeCase cases[] = {
      {"one entry more", 0, "old description", true},
      {"120 entries more", 120, "old description", true},
      {"an old tail of more than 1 MiB", 0, random_bytes(pkzip::kMaxSavedInArchive + 1000, 9),
       false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.label);
    make_old_of(c.entries, c.old_diz);
    write_file(archive(), old_);
    ASSERT_EQ(stamp().status, 0);
    const std::string updated = read_file(archive());
    kill_half_way();
    EXPECT_EQ(std::filesystem::exists(x_ / ".A.ZIP.pkzip-undo"), !c.in_archive);
    const std::string left = read_file(archive());
    const std::size_t ends = std::max(old_.size(), updated.size());
    if (c.in_archive) {
      EXPECT_LE(attribute().size(), 60U);
      ASSERT_GT(left.size(), ends);
      const std::size_t saved = left.size() - ends;
      EXPECT_TRUE(left.substr(ends) == old_.substr(old_.size() - saved));
    } else {
      EXPECT_TRUE(attribute().empty());
      EXPECT_LE(left.size(), ends);
    }
    const auto recovered = recovery_run();
    EXPECT_EQ(recovered.status, 0) << recovered.output;
    EXPECT_NE(recovered.output.find("Restored X:\\A.ZIP"), std::string::npos) << recovered.output;
    EXPECT_TRUE(read_file(archive()) == old_);
    EXPECT_TRUE(temp_files(x_.path()).empty());
  }
}

// A record of the earlier form in the attribute, the whole record with the old tail inside it
// (as the runs before this one set it), is still recovered from.
TEST_F(PkzipUndoRecord, AWholeRecordInTheAttributeIsStillRecovered) {
  make_old_of(0);
  kill_half_way({"QUILLET_PKZIP_UNDO_FILES=1"});
  const std::filesystem::path record_file = x_ / ".A.ZIP.pkzip-undo";
  const std::string record = read_file(record_file);
  ASSERT_EQ(record.substr(0, 8), "PKZUNDO3");
  std::filesystem::remove(record_file);
  ASSERT_EQ(setxattr(archive().c_str(), pkzip::kUndoAttribute, record.data(), record.size(), 0), 0);
  const auto recovered = recovery_run();
  EXPECT_EQ(recovered.status, 0) << recovered.output;
  EXPECT_NE(recovered.output.find("Restored X:\\A.ZIP"), std::string::npos) << recovered.output;
  EXPECT_TRUE(read_file(archive()) == old_);
  EXPECT_TRUE(temp_files(x_.path()).empty());
}

// The record with the number of `width` bytes at `at` set to value, and its CRC made to fit
// again.
std::string with_field(std::string record, std::size_t at, std::size_t width, std::uint64_t value) {
  for (std::size_t i = at; i < at + width; ++i, value >>= 8) {
    record[i] = static_cast<char>(value & 0xFF);
  }
  const std::size_t checked = record.size() - 4;
  std::uint32_t crc =
      pkzip::undo_checksum(reinterpret_cast<const unsigned char*>(record.data()), checked);
  for (std::size_t i = checked; i < record.size(); ++i, crc >>= 8) {
    record[i] = static_cast<char>(crc & 0xFF);
  }
  return record;
}

// Only the archiver sets the attribute, whole, and whoever may set it may write the archive:
// one that does not fit the archive as it is is removed with a line, and the run goes on with
// the archive as it stands. Nothing but the archive's own bytes, checked by the record's CRCs,
// ever goes into it: an archive with an attribute and bytes past its end, from elsewhere, is
// left as it is unless they prove to be an update of its own.
TEST_F(PkzipUndoRecord, AnAttributeThatDoesNotFitTheArchiveIsRemoved) {
  make_old_of(0);
  kill_half_way();
  const std::string record = attribute();
  ASSERT_EQ(record.substr(0, 8), "PKZUNDO4");
  const std::string left = read_file(archive());
  kill_half_way({"QUILLET_PKZIP_UNDO_FILES=1"});
  const std::string whole_record = read_file(x_ / ".A.ZIP.pkzip-undo");
  std::filesystem::remove(x_ / ".A.ZIP.pkzip-undo");
  // The saved bytes past the archive's ends, damaged: neither tail can be made whole.
  std::uint64_t cut = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    cut |= std::uint64_t{static_cast<unsigned char>(record[16 + i])} << (8 * i);
  }
  std::string saved_damaged = left;
  saved_damaged.back() = static_cast<char>(saved_damaged.back() ^ 1);
  struct AttributeCase {
    const char* label;
    std::string value;
    std::string archive;  // what the file holds when the run begins
    const char* line;
    dos::ExitStatus status;
  };
  constexpr auto kDamaged = dos::ExitStatus::kArchiverDamaged;
  constexpr auto kSuccess = dos::ExitStatus::kSuccess;
  const AttributeCase cases[] = {
      {"not a record", "not a record", old_, "Removed an unfinished undo record of X:\\A.ZIP",
       kSuccess},
      {"a record cut short", record.substr(0, record.size() - 1), old_,
       "Removed an unfinished undo record of X:\\A.ZIP", kSuccess},
      {"larger than any record", std::string(4000, 'x'), old_,
       "Removed an unfinished undo record of X:\\A.ZIP", kSuccess},
      {"a record whose proof does not match", with_field(record, 40, 4, 0x12345678), left,
       "Removed an undo record beside X:\\A.ZIP that does not match", kDamaged},
      // Its old length set to the cut point: an archive longer than the record allows.
      {"a record of fewer bytes than the archive holds", with_field(record, 8, 8, cut), left,
       "Removed an undo record beside X:\\A.ZIP that does not fit", kDamaged},
      {"saved bytes that are damaged", record, saved_damaged,
       "Removed an undo record beside X:\\A.ZIP that is incomplete", kDamaged},
      // As when the archive and its attribute are copied into a new file.
      {"a whole record of another file", with_field(whole_record, 16, 8, 1), left,
       "Removed an undo record beside X:\\A.ZIP that belongs to another file", kDamaged},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(archive(), c.archive);
    ASSERT_EQ(setxattr(archive().c_str(), pkzip::kUndoAttribute, c.value.data(), c.value.size(), 0),
              0);
    const auto run = recovery_run();
    EXPECT_EQ(run.status, dos::status_number(c.status)) << run.output;
    EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
    EXPECT_TRUE(read_file(archive()) == c.archive);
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

// A file size limit makes writes fail as a full disk would: above the old length, or below it.
// With the record in the archive, the old tail is saved past both its ends first, so the update
// fails there, before the archive's first byte changes, and leaves it as it was at once. With
// the record as a file, the writes of the new tail fail: above the old length the old tail goes
// back at once; below it putting the old tail back fails too, so the record stays for the next
// run.
TEST_F(PkzipFastUpdate, AFullDiskDuringTheUpdateBringsBackTheOldArchive) {
  const ArchiveCase& first_stamping = kCases[1];
  make_old(first_stamping);
  const auto size = static_cast<off_t>(old_.size());
  const std::pair<const char*, off_t> limits[] = {
      {"limit past the old end", size + 8},
      {"limit inside the old central directory", size - 40},
  };
  for (const bool record_file : {false, true}) {
    SCOPED_TRACE(record_file ? "undo record as a file" : "undo record in the archive");
    for (const auto& [label, limit] : limits) {
      SCOPED_TRACE(label);
      write_file(archive(), old_);
      const auto finished =
          record_file ? stamp_by(QUILLET_PKZIP_TEST_EXE, {"QUILLET_PKZIP_UNDO_FILES=1"}, limit)
                      : stamp(limit);
      EXPECT_EQ(finished.status, 5) << finished.output;
      EXPECT_NE(finished.output.find("Disk full"), std::string::npos) << finished.output;
      if (!record_file || limit > size) {
        EXPECT_TRUE(read_file(archive()) == old_);
        EXPECT_TRUE(temp_files(x_.path()).empty());
      }
      EXPECT_EQ(recovery_run().status, 0);
      EXPECT_TRUE(read_file(archive()) == old_);
      EXPECT_TRUE(temp_files(x_.path()).empty());
    }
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
  test_support::wait_for_output(output, waiting);
  EXPECT_TRUE(read_file(archive()) == old_);
  close(held);
  EXPECT_EQ(test_support::wait_status(child), 0) << read_file(output);
  EXPECT_EQ(find_entry(read_archive(archive()), "FILE_ID.DIZ")->size, kNewDiz.size());
}

}  // namespace
