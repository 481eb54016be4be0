// The path walk's link rule, case by case: a link at each place of a path, owned by the user,
// by the folder's owner or by another user, in folders that others may or may not write.
// The owners are set by root; elsewhere the cases are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dos/files.h"
#include "dos/host_walk.h"
#include "dos/printable.h"
#include "support/temp_drive.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kFolderOwnerUid = 4243;
constexpr uid_t kOtherUser = 4242;

enum class Place { kFolderOnTheWay, kFolderFurtherOn, kLastName };
enum class LinkOwner { kUser, kFolderOwner, kOther };

struct WalkCase {
  const char* label;
  Place place;
  LinkOwner owner;
  fs::perms folder_mode;  // of the folder that holds the link, which kFolderOwnerUid owns
  bool followed;
};

const WalkCase kCases[] = {
    {"own link, sticky shared folder", Place::kFolderOnTheWay, LinkOwner::kUser, fs::perms(01777),
     true},
    {"folder owner's link, sticky shared folder", Place::kFolderOnTheWay, LinkOwner::kFolderOwner,
     fs::perms(01777), true},
    {"other's link, sticky shared folder", Place::kFolderOnTheWay, LinkOwner::kOther,
     fs::perms(01777), false},
    {"other's link, shared folder without sticky bit", Place::kFolderOnTheWay, LinkOwner::kOther,
     fs::perms(0777), false},
    {"other's link, folder its group may write", Place::kFolderOnTheWay, LinkOwner::kOther,
     fs::perms(0775), false},
    {"other's link, folder only its owner may write", Place::kFolderOnTheWay, LinkOwner::kOther,
     fs::perms(0755), true},
    {"other's link further on, shared folder", Place::kFolderFurtherOn, LinkOwner::kOther,
     fs::perms(0777), false},
    {"own link further on, shared folder", Place::kFolderFurtherOn, LinkOwner::kUser,
     fs::perms(0777), true},
    {"other's link as the last name, shared folder", Place::kLastName, LinkOwner::kOther,
     fs::perms(0777), false},
    {"other's link as the last name, sticky shared folder", Place::kLastName, LinkOwner::kOther,
     fs::perms(01777), false},
    {"folder owner's link as the last name, shared folder", Place::kLastName,
     LinkOwner::kFolderOwner, fs::perms(0777), true},
    {"other's link as the last name, private folder", Place::kLastName, LinkOwner::kOther,
     fs::perms(0700), true},
};

uid_t uid_of(LinkOwner owner) {
  switch (owner) {
    case LinkOwner::kUser:
      return ::geteuid();
    case LinkOwner::kFolderOwner:
      return kFolderOwnerUid;
    case LinkOwner::kOther:
      return kOtherUser;
  }
  return ::geteuid();
}

// Builds the case under root and returns the host path that leads through the link to the
// file real/f.
fs::path arrange(const fs::path& root, const WalkCase& c) {
  fs::create_directories(root / "real");
  const int fd = ::open((root / "real/f").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::close(fd);
  const fs::path holder = c.place == Place::kFolderFurtherOn ? root / "hold/deeper" : root / "hold";
  fs::create_directories(holder);
  const fs::path link = holder / "link";
  const fs::path target = c.place == Place::kLastName ? root / "real/f" : root / "real";
  fs::create_symlink(target, link);
  EXPECT_EQ(::lchown(link.c_str(), uid_of(c.owner), static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(::chown(holder.c_str(), kFolderOwnerUid, static_cast<gid_t>(-1)), 0);
  fs::permissions(holder, c.folder_mode);
  return c.place == Place::kLastName ? link : link / "f";
}

// Walks path's folders, then its last name with its links followed.
bool walks(const fs::path& path) {
  dos::HostPlace place;
  place.folder = dos::open_host_folder(path.parent_path());
  place.name = path.filename().string();
  place.shown = path;
  dos::follow_last_links(place);
  struct stat status {};
  return ::fstatat(place.folder.get(), place.name.c_str(), &status, 0) == 0 &&
         S_ISREG(status.st_mode);
}

TEST(HostWalk, FollowsALinkOnlyWhereItsOwnerOrItsFolderMayBeTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the links and folders their owners";
  for (const WalkCase& c : kCases) {
    SCOPED_TRACE(c.label);
    const dos::testing::TempDrive drive;
    const fs::path path = arrange(drive.root(), c);
    if (c.followed) {
      EXPECT_TRUE(walks(path));
      continue;
    }
    try {
      walks(path);
      ADD_FAILURE() << "followed";
    } catch (const dos::TrustRefusal& refusal) {
      EXPECT_EQ(refusal.number(), 75);
      EXPECT_NE(refusal.sentence().find("/link is a link that another user (user 4242) made"),
                std::string::npos)
          << refusal.sentence();
    }
  }
}

// A path longer than the host takes in one piece is walked all the same.
TEST(HostWalk, WalksAPathLongerThanPathMax) {
  const dos::testing::TempDrive drive;
  const int top = ::open(drive.root().c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(top, 0);
  dos::HostFd folder(top);
  fs::path path = drive.root();
  const std::string part(200, 'd');
  for (int depth = 0; depth < 25; ++depth) {
    ASSERT_EQ(::mkdirat(folder.get(), part.c_str(), 0755), 0);
    folder = dos::HostFd(::openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY));
    path /= part;
  }
  ASSERT_GT(path.native().size(), static_cast<std::size_t>(PATH_MAX));
  EXPECT_TRUE(dos::open_host_folder(path).valid());
  // Taken down again from the inside out: the host cannot remove it by its path.
  for (int depth = 25; depth > 0; --depth) {
    fs::path parent = drive.root();
    for (int k = 1; k < depth; ++k) parent /= part;
    const dos::HostFd holder = dos::open_host_folder(parent);
    ASSERT_EQ(::unlinkat(holder.get(), part.c_str(), AT_REMOVEDIR), 0);
  }
}

TEST(Printable, ShowsControlCharactersAndStrayBytesAsQuestionMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.zip", "plain name.zip"},
      {"a\x1b]2;title\x07z", "a?]2;title?z"},
      {"\x1b[2J", "?[2J"},
      {"del\x7f", "del?"},
      {"c1 \xc2\x9b"
       "2J",
       "c1 ?2J"},
      {"raw c1 \x9b", "raw c1 ?"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"cut \xc3", "cut ?"},
      {"tab\tnl\n", "tab?nl?"},
  };
  for (const auto& [raw, shown] : cases) EXPECT_EQ(dos::printable(raw), shown) << raw;
}

}  // namespace
