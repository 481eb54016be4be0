// The archiver acts only on what belongs to the user and to the archive: undo records that
// prove they belong to its interrupted update, files and links that the user owns or may
// follow. Each case runs the real PKZIP.EXE; the cases of a folder shared with a second user
// run as root, with nobody as that user, and are skipped where the test cannot change user.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dos/exit_status.h"
#include "tools/pkzip_fixture.h"

namespace {

using namespace pkzip_testing;
using pkzip::WriteStep;
namespace fs = std::filesystem;

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr std::string_view kNewDiz = "new description, longer than the old one";

// Who runs the archiver.
enum class User { kSelf, kNobody };

struct Nobody {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The second user, when this test may become it: nothing, with the reason, when it cannot.
std::optional<Nobody> nobody(std::string& reason) {
  const passwd* entry = getpwnam("nobody");
  if (geteuid() != 0) {
    reason = "changing user needs root, and this test does not run as root";
  } else if (entry == nullptr) {
    reason = "there is no user nobody";
  } else if (access(kSetpriv, X_OK) != 0) {
    reason = std::string(kSetpriv) + " is not installed";
  } else {
    return Nobody{.uid = entry->pw_uid, .gid = entry->pw_gid};
  }
  return std::nullopt;
}

struct RecordCase;

// The helpers are public for the tables of cases.
class PkzipTrust : public Pkzip {
 public:
  void SetUp() override {
    // nobody may pass through the scratch folder to the files of its cases.
    fs::permissions(x_.path(), fs::perms(0755));
  }

  // The second user; the test is skipped, with the reason, when it cannot become it.
  std::optional<Nobody> second_user() {
    const std::optional<Nobody> found = nobody(skip_reason_);
    return found;
  }

  fs::path archive() const { return x_ / "A.ZIP"; }
  fs::path record() const { return x_ / ".A.ZIP.pkzip-undo"; }

  // A copy of program in a folder that every user may reach: the build tree may lie below a
  // folder that only its owner may enter.
  static fs::path reachable_copy(const fs::path& program) {
    static const test_support::ScratchFolder folder;
    const fs::path copy = folder / program.filename().string();
    if (!fs::exists(copy)) {
      fs::permissions(folder.path(), fs::perms(0755));
      fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    }
    return copy;
  }

  test_support::Finished run_as(User user, const fs::path& program,
                                const std::vector<std::string>& arguments,
                                std::vector<std::string> environment = {}) const {
    environment.push_back("DOSDRIVE_X=" + x_.path().string());
    const test_support::RunOptions options{.environment = environment,
                                           .file_size_limit = std::nullopt,
                                           .working_directory = x_.path()};
    if (user == User::kSelf) return test_support::run(program, arguments, options);
    std::string reason;
    const std::optional<Nobody> second = nobody(reason);
    std::vector<std::string> wrapped{"--reuid=" + std::to_string(second->uid),
                                     "--regid=" + std::to_string(second->gid), "--clear-groups",
                                     "--", reachable_copy(program).string()};
    wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
    return test_support::run(kSetpriv, wrapped, options);
  }
  test_support::Finished stamp(User user) const {
    return run_as(user, QUILLET_PKZIP_EXE, {"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"});
  }

  // A.ZIP holds keep.txt, data.bin and an old FILE_ID.DIZ; FILE_ID.DIZ on disk is newer.
  void make_stampable() const {
    write_file(x_ / "keep.txt", "kept");
    write_file(x_ / "data.bin", random_bytes(300000, 11));
    write_file(x_ / "FILE_ID.DIZ", "old description");
    fs::remove(archive());
    make_archive("A.ZIP", {"keep.txt", "data.bin", "FILE_ID.DIZ"});
    write_file(x_ / "FILE_ID.DIZ", std::string(kNewDiz));
    set_mtime(x_ / "FILE_ID.DIZ", kHeldTime + 60);
  }

  // The same archive with FILE_ID.DIZ in front of data.bin: stamping it needs the rewrite.
  void make_rewritten() const {
    write_file(x_ / "data.bin", random_bytes(300000, 11));
    write_file(x_ / "FILE_ID.DIZ", "old description");
    fs::remove(archive());
    make_archive("A.ZIP", {"FILE_ID.DIZ", "data.bin"});
    write_file(x_ / "FILE_ID.DIZ", std::string(kNewDiz));
    set_mtime(x_ / "FILE_ID.DIZ", kHeldTime + 60);
  }

  pid_t stamp_stopped_after(WriteStep step, std::vector<std::string> environment);

  // A.ZIP made by make, moved into the folder shared/ that every user may write (sticky).
  fs::path make_shared(void (PkzipTrust::*make)() const) const {
    fs::remove_all(x_ / "shared");
    fs::create_directory(x_ / "shared");
    fs::permissions(x_ / "shared", fs::perms(01777));
    (this->*make)();
    fs::rename(archive(), x_ / "shared" / "A.ZIP");
    return x_ / "shared" / "A.ZIP";
  }

  test_support::Finished stamp_shared(User user) const {
    return run_as(user, QUILLET_PKZIP_EXE, {"-U", "X:\\SHARED\\A.ZIP", "X:\\FILE_ID.DIZ"});
  }

  // An in-place update of A.ZIP killed halfway through writing its new tail: the undo record
  // stays beside the archive, as a file (as on a file system without extended attributes).
  // Returns the archive as it was before.
  std::string interrupt_an_update() const {
    make_stampable();
    const std::string old = read_file(archive());
    const auto killed =
        run_as(User::kSelf, QUILLET_PKZIP_TEST_EXE, {"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"},
               {after_step("QUILLET_PKZIP_KILL_AFTER_STEP", WriteStep::kTailFirstHalf),
                "QUILLET_PKZIP_UNDO_FILES=1"});
    EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.output;
    EXPECT_TRUE(fs::exists(record()));
    EXPECT_NE(read_file(archive()), old);
    return old;
  }

  // Another archive as current as A.ZIP for keep.txt: of the same shape and length as the
  // archive interrupt_an_update began with but other data, or shorter, or longer.
  enum class Other { kSameShape, kShorter, kLonger };
  std::string other_archive(Other other) const {
    write_file(x_ / "data.bin", random_bytes(300000, 13));
    write_file(x_ / "FILE_ID.DIZ", "old description");
    const std::vector<std::vector<std::string>> files{
        {"keep.txt", "data.bin", "FILE_ID.DIZ"}, {"keep.txt"}, {"data.bin", "keep.txt"}};
    fs::remove(x_ / "other.zip");
    make_archive("other.zip", files[static_cast<std::size_t>(other)]);
    return read_file(x_ / "other.zip");
  }

  // Runs one case of the table below.
  void check(const RecordCase& c);

  std::string skip_reason_;
};

// What the run after an interrupted update does with the record.
enum class Outcome {
  kRestored,  // the old archive is back and the record gone
  kRemoved,   // the record is gone and the archive as the case left it
  kRefused,   // both stay as they are, and the run fails naming the record
};

struct RecordCase {
  const char* label;
  bool other_user;  // the case gives files to nobody
  // Changes what the killed update left; returns the archive's bytes it expects then.
  std::function<std::string(const PkzipTrust&, const std::string& old)> change;
  Outcome outcome;
};

void to_nobody(const fs::path& path) {
  std::string reason;
  const auto second = nobody(reason);
  ASSERT_EQ(lchown(path.c_str(), second->uid, second->gid), 0) << path;
}

std::string unchanged(const PkzipTrust& t, const std::string&) {
  return read_file(t.archive());
}

const RecordCase kRecordCases[] = {
    {"its own record", false, [](const PkzipTrust&, const std::string& old) { return old; },
     Outcome::kRestored},
    {"a record others may write", false,
     [](const PkzipTrust& t, const std::string& old) {
       fs::permissions(t.record(), fs::perms(0666));
       return unchanged(t, old);
     },
     Outcome::kRefused},
    {"a link to the record", false,
     [](const PkzipTrust& t, const std::string& old) {
       fs::rename(t.record(), t.archive().parent_path() / "saved-record");
       fs::create_symlink("saved-record", t.record());
       return unchanged(t, old);
     },
     Outcome::kRefused},
    {"a record of the earlier format", false,
     [](const PkzipTrust& t, const std::string& old) {
       std::string bytes = read_file(t.record());
       bytes.replace(0, 8, "PKZUNDO2");
       write_file(t.record(), bytes);
       return unchanged(t, old);
     },
     Outcome::kRefused},
    {"another archive copied into the same file", false,
     [](const PkzipTrust& t, const std::string&) {
       const std::string other = t.other_archive(PkzipTrust::Other::kSameShape);
       write_file(t.archive(), other);  // truncated and written: the inode stays
       return other;
     },
     Outcome::kRemoved},
    {"a shorter archive copied into the same file", false,
     [](const PkzipTrust& t, const std::string&) {
       const std::string other = t.other_archive(PkzipTrust::Other::kShorter);
       write_file(t.archive(), other);
       return other;
     },
     Outcome::kRemoved},
    {"the archive removed and made anew", false,
     [](const PkzipTrust& t, const std::string&) {
       const std::string other = t.other_archive(PkzipTrust::Other::kLonger);
       fs::remove(t.archive());
       fs::copy_file(t.archive().parent_path() / "other.zip", t.archive());
       return other;
     },
     Outcome::kRemoved},
    {"a record that another user planted", true,
     [](const PkzipTrust& t, const std::string& old) {
       to_nobody(t.record());
       return unchanged(t, old);
     },
     Outcome::kRefused},
    {"a record of the archive's owner", true,
     [](const PkzipTrust& t, const std::string& old) {
       to_nobody(t.archive());
       to_nobody(t.record());
       return old;
     },
     Outcome::kRestored},
    {"a record of the archive's owner that does not belong", true,
     [](const PkzipTrust& t, const std::string&) {
       const std::string other = t.other_archive(PkzipTrust::Other::kSameShape);
       write_file(t.archive(), other);
       to_nobody(t.archive());
       to_nobody(t.record());
       return other;
     },
     Outcome::kRefused},
};

void PkzipTrust::check(const RecordCase& c) {
  SCOPED_TRACE(c.label);
  const std::string old = interrupt_an_update();
  const std::string expected = c.change(*this, old);
  const std::string record_bytes = fs::is_symlink(record()) ? "" : read_file(record());
  // KEEP.TXT is current: the run changes nothing but what the record asks for.
  const auto run = run_as(User::kSelf, QUILLET_PKZIP_EXE, {"-U", "X:\\A.ZIP", "X:\\KEEP.TXT"});
  EXPECT_TRUE(read_file(archive()) == expected) << run.output;
  switch (c.outcome) {
    case Outcome::kRestored:
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_NE(run.output.find("Restored X:\\A.ZIP"), std::string::npos) << run.output;
      EXPECT_FALSE(fs::exists(record()));
      break;
    case Outcome::kRemoved:
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_NE(run.output.find("Removed an undo record beside X:\\A.ZIP that "), std::string::npos)
          << run.output;
      EXPECT_FALSE(fs::exists(record()));
      expect_valid(archive());
      break;
    case Outcome::kRefused:
      EXPECT_EQ(run.status, dos::status_number(dos::ExitStatus::kArchiverUndoRecordRefused))
          << run.output;
      EXPECT_NE(run.output.find("its undo record " + record().string()), std::string::npos)
          << run.output;
      EXPECT_NE(run.output.find("(rm '" + record().string() + "')"), std::string::npos)
          << run.output;
      EXPECT_TRUE(fs::is_symlink(record()) || read_file(record()) == record_bytes);
      break;
  }
  std::error_code ignored;
  fs::remove(record(), ignored);
  fs::remove(x_ / "saved-record", ignored);
}

TEST_F(PkzipTrust, AnUndoRecordIsActedOnOnlyWhenItProvesItBelongsToTheArchive) {
  for (const RecordCase& c : kRecordCases) {
    if (!c.other_user) check(c);
  }
}

TEST_F(PkzipTrust, AnotherUsersUndoRecordIsActedOnOnlyWhenItIsTheArchiveOwnersAndBelongs) {
  if (!second_user()) GTEST_SKIP() << skip_reason_;
  for (const RecordCase& c : kRecordCases) {
    if (c.other_user) check(c);
  }
}

// A record left by root's update of nobody's archive is not nobody's to act on.
TEST_F(PkzipTrust, ARecordOfAnotherUserBesideTheUsersOwnArchiveIsRefused) {
  const auto other = second_user();
  if (!other) GTEST_SKIP() << skip_reason_;
  interrupt_an_update();
  fs::permissions(x_.path(), fs::perms(01777));
  ASSERT_EQ(chown(archive().c_str(), other->uid, other->gid), 0);
  // The file to add is nobody's own too: in a shared folder another user's is not added.
  ASSERT_EQ(chown((x_ / "FILE_ID.DIZ").c_str(), other->uid, other->gid), 0);
  const std::string left = read_file(archive());
  const auto run = stamp(User::kNobody);
  EXPECT_EQ(run.status, dos::status_number(dos::ExitStatus::kArchiverUndoRecordRefused))
      << run.output;
  EXPECT_NE(run.output.find("belongs to another user"), std::string::npos) << run.output;
  EXPECT_EQ(read_file(archive()), left);
  EXPECT_TRUE(fs::exists(record()));
}

// Every record has bytes in front of its cut to prove itself by: an archive whose last entry
// starts within the first 64 bytes is rewritten instead.
TEST_F(PkzipTrust, AnUpdateWithTooFewBytesInFrontOfItIsNotMadeInPlace) {
  write_file(x_ / "FILE_ID.DIZ", "old");
  make_archive("A.ZIP", {"FILE_ID.DIZ"});
  const struct stat before = status_of(archive());
  write_file(x_ / "FILE_ID.DIZ", std::string(kNewDiz));
  set_mtime(x_ / "FILE_ID.DIZ", kHeldTime + 60);
  const auto run =
      run_as(User::kSelf, QUILLET_PKZIP_TEST_EXE, {"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"},
             {after_step("QUILLET_PKZIP_KILL_AFTER_STEP", WriteStep::kUndoFirstHalf)});
  EXPECT_EQ(run.status, 0) << run.output;  // no undo record was written
  EXPECT_NE(status_of(archive()).st_ino, before.st_ino);
  EXPECT_EQ(find_entry(read_archive(archive()), "FILE_ID.DIZ")->size, kNewDiz.size());
}

// A FILE_ID.DIZ that leads elsewhere: PKZIP stores nothing through it.
TEST_F(PkzipTrust, AFileToAddThatIsALinkIsRefused) {
  write_file(x_ / "secret.txt", "root only");
  fs::permissions(x_ / "secret.txt", fs::perms(0600));
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a symbolic link", [&] { fs::create_symlink("secret.txt", x_ / "FILE_ID.DIZ"); }},
      {"a second name of the file",
       [&] { fs::create_hard_link(x_ / "secret.txt", x_ / "FILE_ID.DIZ"); }},
  };
  for (const auto& [label, link] : cases) {
    SCOPED_TRACE(label);
    make_stampable();
    const std::string before = read_file(archive());
    fs::remove(x_ / "FILE_ID.DIZ");
    link();
    const auto run = stamp(User::kSelf);
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("X:\\FILE_ID.DIZ "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("it is not added, and the archive is left unchanged"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(read_file(archive()) == before);
    EXPECT_EQ(read_file(x_ / "secret.txt"), "root only");
    fs::remove(x_ / "FILE_ID.DIZ");
  }
}

// A dangling link stays as it is: no archive is made where it leads.
TEST_F(PkzipTrust, AnArchiveThatIsALinkToAMissingFileIsRefused) {
  write_file(x_ / "FILE_ID.DIZ", "text");
  fs::create_symlink("gone/target.zip", archive());
  const auto run = stamp(User::kSelf);
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_NE(run.output.find("X:\\A.ZIP is a link to a missing file"), std::string::npos)
      << run.output;
  EXPECT_EQ(fs::read_symlink(archive()), "gone/target.zip");
  EXPECT_FALSE(fs::exists(x_ / "gone"));
}

// Whose link in which folder: the archive's name is a link in folder shared/ to
// real/target.zip, followed only where the kernel's protected-symlinks rule would follow it,
// whatever fs.protected_symlinks says on this machine.
struct LinkCase {
  const char* label;
  fs::perms folder_mode;
  User folder_owner;
  User link_owner;
  bool followed;
};

TEST_F(PkzipTrust, ALinkInASharedFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
  const auto other = second_user();
  if (!other) GTEST_SKIP() << skip_reason_;
  const LinkCase cases[] = {
      {"sticky shared folder, the user's own link", fs::perms(01777), User::kSelf, User::kSelf,
       true},
      {"sticky shared folder, another user's link", fs::perms(01777), User::kSelf, User::kNobody,
       false},
      {"sticky shared folder of the link's owner", fs::perms(01777), User::kNobody, User::kNobody,
       true},
      {"shared folder without the sticky bit", fs::perms(0777), User::kSelf, User::kNobody, false},
      {"folder its group may write", fs::perms(0775), User::kSelf, User::kNobody, false},
      {"sticky folder others may not write", fs::perms(01755), User::kSelf, User::kNobody, true},
  };
  const auto owner = [&](User user) { return user == User::kSelf ? geteuid() : other->uid; };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(x_ / "shared");
    fs::remove_all(x_ / "real");
    fs::create_directory(x_ / "shared");
    fs::create_directory(x_ / "real");
    make_stampable();
    fs::rename(archive(), x_ / "real" / "target.zip");
    const std::string before = read_file(x_ / "real" / "target.zip");
    fs::create_symlink("../real/target.zip", x_ / "shared" / "A.ZIP");
    ASSERT_EQ(lchown((x_ / "shared" / "A.ZIP").c_str(), owner(c.link_owner), -1), 0);
    ASSERT_EQ(chown((x_ / "shared").c_str(), owner(c.folder_owner), -1), 0);
    fs::permissions(x_ / "shared", c.folder_mode);
    const auto run =
        run_as(User::kSelf, QUILLET_PKZIP_EXE, {"-U", "X:\\SHARED\\A.ZIP", "X:\\FILE_ID.DIZ"});
    EXPECT_TRUE(fs::is_symlink(x_ / "shared" / "A.ZIP"));
    if (c.followed) {
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(find_entry(read_archive(x_ / "real" / "target.zip"), "FILE_ID.DIZ")->size,
                kNewDiz.size());
    } else {
      EXPECT_EQ(run.status, dos::status_number(dos::ExitStatus::kArchiverForeignLink))
          << run.output;
      EXPECT_NE(run.output.find("X:\\SHARED\\A.ZIP is a link that another user made"),
                std::string::npos)
          << run.output;
      EXPECT_TRUE(read_file(x_ / "real" / "target.zip") == before);
    }
  }
}

// Both ways of updating an archive, in place and by rewriting it.
const std::pair<const char*, void (PkzipTrust::*)() const> kRoutes[] = {
    {"in place", &PkzipTrust::make_stampable},
    {"rewritten", &PkzipTrust::make_rewritten},
};

// What the user may not write, as the listing shows it read-only, is refused on either route.
TEST_F(PkzipTrust, AReadOnlyArchiveIsLeftUnchanged) {
  const auto other = second_user();
  if (!other) GTEST_SKIP() << skip_reason_;
  for (const auto& [label, make] : kRoutes) {
    SCOPED_TRACE(label);
    const fs::path shared = make_shared(make);
    ASSERT_EQ(chown(shared.c_str(), other->uid, other->gid), 0);
    fs::permissions(shared, fs::perms(0444));
    const std::string before = read_file(shared);
    const struct stat status = status_of(shared);
    const auto run = stamp_shared(User::kNobody);
    EXPECT_EQ(run.status, dos::status_number(dos::ExitStatus::kArchiverReadOnly)) << run.output;
    EXPECT_NE(run.output.find("X:\\SHARED\\A.ZIP is read-only; left unchanged"), std::string::npos)
        << run.output;
    EXPECT_TRUE(read_file(shared) == before);
    EXPECT_EQ(status_of(shared).st_ino, status.st_ino);
    EXPECT_EQ(status_of(shared).st_mode & 07777, 0444U);
    EXPECT_TRUE(temp_files(x_ / "shared").empty());
  }
}

// The rewrite writes a new file: it keeps the owner, group and mode, or changes nothing.
TEST_F(PkzipTrust, ARewriteKeepsTheOwnerGroupAndModeOrRefuses) {
  const auto other = second_user();
  if (!other) GTEST_SKIP() << skip_reason_;
  // Folders that only their group may write besides their owner: in one that others may
  // write, another user's archive is not updated at all.
  const fs::path shared = make_shared(&PkzipTrust::make_rewritten);
  fs::permissions(x_ / "shared", fs::perms(0775));
  ASSERT_EQ(chown((x_ / "shared").c_str(), geteuid(), other->gid), 0);
  ASSERT_EQ(chown(shared.c_str(), other->uid, other->gid), 0);
  fs::permissions(shared, fs::perms(0640));
  const auto kept = stamp_shared(User::kSelf);
  EXPECT_EQ(kept.status, 0) << kept.output;
  const struct stat after = status_of(shared);
  EXPECT_EQ(after.st_uid, other->uid);
  EXPECT_EQ(after.st_gid, other->gid);
  EXPECT_EQ(after.st_mode & 07777, 0640U);
  expect_valid(shared);

  // nobody may write root's archive, but cannot give the copy root's ownership.
  make_shared(&PkzipTrust::make_rewritten);
  fs::permissions(x_ / "shared", fs::perms(0775));
  ASSERT_EQ(chown((x_ / "shared").c_str(), geteuid(), other->gid), 0);
  fs::permissions(shared, fs::perms(0666));
  const std::string before = read_file(shared);
  const struct stat status = status_of(shared);
  const auto refused = stamp_shared(User::kNobody);
  EXPECT_EQ(refused.status, 3) << refused.output;
  EXPECT_NE(refused.output.find("X:\\SHARED\\A.ZIP cannot be rewritten with its owner and "
                                "group kept"),
            std::string::npos)
      << refused.output;
  EXPECT_TRUE(read_file(shared) == before);
  EXPECT_EQ(status_of(shared).st_ino, status.st_ino);
  EXPECT_EQ(status_of(shared).st_uid, geteuid());
  EXPECT_TRUE(temp_files(x_ / "shared").empty());
}

// A second name of the archive: the in-place update keeps the file and so both names; the
// rewrite would leave the old archive under the other name, and is refused.
TEST_F(PkzipTrust, AnArchiveWithTwoLinksIsUpdatedOnlyInPlace) {
  for (const auto& [label, make] : kRoutes) {
    SCOPED_TRACE(label);
    (this->*make)();
    fs::remove(x_ / "second.zip");
    fs::create_hard_link(archive(), x_ / "second.zip");
    const std::string before = read_file(archive());
    const auto run = stamp(User::kSelf);
    if (make == &PkzipTrust::make_stampable) {
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(find_entry(read_archive(x_ / "second.zip"), "FILE_ID.DIZ")->size, kNewDiz.size());
    } else {
      EXPECT_EQ(run.status, 3) << run.output;
      EXPECT_NE(run.output.find("X:\\A.ZIP has 2 links; rewriting it would split them"),
                std::string::npos)
          << run.output;
      EXPECT_TRUE(read_file(archive()) == before);
    }
    EXPECT_EQ(status_of(archive()).st_ino, status_of(x_ / "second.zip").st_ino);
  }
}

// The copy of a rewrite, with no name (O_TMPFILE) or, as where the file system has no
// O_TMPFILE, named from the start.
const std::pair<const char*, std::vector<std::string>> kCopies[] = {
    {"copy without a name", {}},
    {"named copy", {"QUILLET_PKZIP_NAMED_TEMP=1"}},
};

// A run of the test build's archiver on A.ZIP, stopped right after a write step; its output
// goes to the file output. 0 when it did not stop there.
pid_t PkzipTrust::stamp_stopped_after(WriteStep step, std::vector<std::string> environment) {
  environment.push_back(after_step("QUILLET_PKZIP_STOP_AFTER_STEP", step));
  environment.push_back("DOSDRIVE_X=" + x_.path().string());
  const pid_t child = test_support::start(
      QUILLET_PKZIP_TEST_EXE, {"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"},
      {.environment = environment, .file_size_limit = std::nullopt, .working_directory = x_.path()},
      x_ / "output");
  int stopped = 0;
  if (waitpid(child, &stopped, WUNTRACED) != child || !WIFSTOPPED(stopped)) return 0;
  return child;
}

// An archive renamed over, or made, while the rewrite is on its way is what stays.
TEST_F(PkzipTrust, AnArchiveReplacedDuringTheRewriteIsKept) {
  for (const auto& [copy, environment] : kCopies) {
    for (const bool exists : {true, false}) {
      SCOPED_TRACE(std::string(copy) + (exists ? ", archive replaced" : ", archive made"));
      make_rewritten();
      if (!exists) fs::remove(archive());
      const pid_t child = stamp_stopped_after(WriteStep::kCopyFlushed, environment);
      ASSERT_GT(child, 0);
      write_file(x_ / "other.zip", "the replacement");
      fs::rename(x_ / "other.zip", archive());
      kill(child, SIGCONT);
      EXPECT_EQ(test_support::wait_status(child), 3);
      const std::string output = read_file(x_ / "output");
      EXPECT_NE(output.find(exists ? "X:\\A.ZIP was replaced by another file meanwhile"
                                   : "X:\\A.ZIP was made by another program meanwhile"),
                std::string::npos)
          << output;
      EXPECT_EQ(read_file(archive()), "the replacement");
      EXPECT_TRUE(temp_files(x_.path()).empty());
    }
  }
}

// Killed after any step of the whole route: until the rename the old archive stays, and a copy
// without a name goes with the process; one that has a name is removed by the next run. After
// the rename the archive is the new one. A later run that writes its copies without a name
// removes one left with a name all the same.
TEST_F(PkzipTrust, AKilledRewriteLeavesTheOldOrTheNewArchiveAndNoCopyForLong) {
  struct KilledCase {
    const char* label;
    std::vector<std::string> environment;
    WriteStep step;
    std::size_t left;  // copies left beside the archive
    bool updated;
  };
  const std::vector<std::string> named{"QUILLET_PKZIP_NAMED_TEMP=1"};
  const KilledCase cases[] = {
      {"copy without a name, entries copied", {}, WriteStep::kCopyEntries, 0, false},
      {"copy without a name, killed before naming it", {}, WriteStep::kCopyFlushed, 0, false},
      {"copy without a name, killed once named", {}, WriteStep::kCopyNamed, 1, false},
      {"copy without a name, renamed", {}, WriteStep::kCopyReplaced, 0, true},
      {"named copy, entries copied", named, WriteStep::kCopyEntries, 1, false},
      {"named copy, complete", named, WriteStep::kCopyFlushed, 1, false},
      {"named copy, renamed", named, WriteStep::kCopyReplaced, 0, true},
  };
  const std::vector<std::string> arguments{"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"};
  for (const KilledCase& c : cases) {
    SCOPED_TRACE(c.label);
    make_rewritten();
    const std::string before = read_file(archive());
    std::vector<std::string> hooks = c.environment;
    hooks.push_back(after_step("QUILLET_PKZIP_KILL_AFTER_STEP", c.step));
    const auto killed = run_as(User::kSelf, QUILLET_PKZIP_TEST_EXE, arguments, hooks);
    EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.output;
    EXPECT_EQ(read_file(archive()) != before, c.updated);
    EXPECT_EQ(temp_files(x_.path()).size(), c.left);
    // The next run writes its copy without a name, and still finds a named one left behind.
    const auto again = run_as(User::kSelf, QUILLET_PKZIP_TEST_EXE, arguments);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output.find("Current: FILE_ID.DIZ") != std::string::npos, c.updated)
        << again.output;
    EXPECT_TRUE(temp_files(x_.path()).empty());
    expect_valid(archive());
  }
}

// Ctrl+C, SIGTERM, a closed terminal or SIGQUIT while the copy is complete, or once it is
// named just before its rename: the run ends by the signal, and the folder holds nothing new.
TEST_F(PkzipTrust, AnEndingSignalDuringTheRewriteLeavesNoCopy) {
  const std::tuple<const char*, std::vector<std::string>, WriteStep> cases[] = {
      {"copy without a name, complete", {}, WriteStep::kCopyFlushed},
      {"copy without a name, named for its rename", {}, WriteStep::kCopyNamed},
      {"named copy, complete", {"QUILLET_PKZIP_NAMED_TEMP=1"}, WriteStep::kCopyFlushed},
  };
  for (const auto& [copy, environment, step] : cases) {
    for (const int signal : pkzip::kEndingSignals) {
      SCOPED_TRACE(std::string(copy) + ", signal " + std::to_string(signal));
      make_rewritten();
      const std::string before = read_file(archive());
      const pid_t child = stamp_stopped_after(step, environment);
      ASSERT_GT(child, 0);
      kill(child, signal);
      kill(child, SIGCONT);
      EXPECT_EQ(test_support::wait_status(child), 128 + signal);
      fs::remove(x_ / "output");
      EXPECT_TRUE(read_file(archive()) == before);
      EXPECT_TRUE(temp_files(x_.path()).empty());
    }
  }
}

// The clean-up takes only what has exactly the form of the archiver's own copies and belongs
// to the user: where copies have names from the start (the test build's switch) every left
// one is looked for; where they have none until just before the rename, only the names of the
// fixed list, each of them: a copy left at a later name while an earlier one was taken stays
// findable once the earlier one is freed.
TEST_F(PkzipTrust, TheCleanUpRemovesOnlyTheUsersOwnLeftCopies) {
  make_rewritten();
  write_file(x_ / ".A.ZIP.pkzip-partial-NAMING", "named just before a rename");
  write_file(x_ / ".A.ZIP.pkzip-partial-NAMED2", "named while the names before it were taken");
  write_file(x_ / ".A.ZIP.pkzip-partial-Left01", "left by a killed run");
  EXPECT_EQ(stamp(User::kSelf).status, 0);
  EXPECT_FALSE(fs::exists(x_ / ".A.ZIP.pkzip-partial-NAMING"));
  EXPECT_FALSE(fs::exists(x_ / ".A.ZIP.pkzip-partial-NAMED2"));
  EXPECT_TRUE(fs::exists(x_ / ".A.ZIP.pkzip-partial-Left01"));
  make_rewritten();
  const std::vector<std::string> kept{".A.ZIP.pkzip-backup", ".A.ZIP.pkzip-partial-abc",
                                      ".A.ZIP.pkzip-partial-abc.def",
                                      ".B.ZIP.pkzip-partial-abcdef"};
  for (const std::string& name : kept) write_file(x_ / name, "the user's");
  write_file(x_ / ".A.ZIP.pkzip-partial-Left01", "left by a killed run");
  std::string skip_reason;
  const auto other = nobody(skip_reason);
  if (other) {
    write_file(x_ / ".A.ZIP.pkzip-partial-Other1", "another user's");
    ASSERT_EQ(chown((x_ / ".A.ZIP.pkzip-partial-Other1").c_str(), other->uid, other->gid), 0);
  }
  EXPECT_EQ(run_as(User::kSelf, QUILLET_PKZIP_TEST_EXE, {"-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"},
                   {"QUILLET_PKZIP_NAMED_TEMP=1"})
                .status,
            0);
  for (const std::string& name : kept) EXPECT_EQ(read_file(x_ / name), "the user's") << name;
  EXPECT_FALSE(fs::exists(x_ / ".A.ZIP.pkzip-partial-Left01"));
  EXPECT_EQ(fs::exists(x_ / ".A.ZIP.pkzip-partial-Other1"), other.has_value());
}

// A file the user may not read is named with the reason, not reported as missing.
TEST_F(PkzipTrust, AFileTheUserMayNotReadIsNamedWithTheReason) {
  if (!second_user()) GTEST_SKIP() << skip_reason_;
  write_file(x_ / "FILE_ID.DIZ", "the owner's alone");
  fs::permissions(x_ / "FILE_ID.DIZ", fs::perms(0600));
  const auto run = stamp(User::kNobody);
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find("X:\\FILE_ID.DIZ: Permission denied"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(archive()));
}

}  // namespace
