#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "dos/machine.h"
#include "dos/path.h"
#include "support/temp_drive.h"

namespace dos {
namespace {

using testing::error_of;
using testing::TempDrive;

std::string drive_list(const Machine& m) {
  std::string out;
  for (const Drive& d : m.drives())
    out += std::string(1, d.letter) + "=" + d.host_folder.string() + " ";
  return out;
}

TEST(Machine, DefaultDrivesAndEnvironmentEntries) {
  const Machine plain({"PATH=/bin"}, "/opt/q/zdrive", "/");
  EXPECT_EQ(drive_list(plain), "C=/ Z=/opt/q/zdrive ");
  EXPECT_EQ(plain.current_drive(), 'C');
  EXPECT_EQ(plain.current_directory('C'), Text("\\"));

  const Machine set({"DOSDRIVE_d=/mnt/usb/", "DOSDRIVE_C=/srv", "DOSDRIVE_E=relative",
                     "DOSDRIVE_F=", "DOSDRIVE_GG=/x", "XDOSDRIVE_H=/y"},
                    "/opt/q/zdrive", "/");
  EXPECT_EQ(drive_list(set), "C=/srv D=/mnt/usb Z=/opt/q/zdrive ");
  EXPECT_NE(set.drive('d'), nullptr);
  EXPECT_EQ(set.drive('E'), nullptr);
}

TEST(Machine, CurrentDriveIsTheLongestComponentPrefix) {
  TempDrive temp;
  temp.folder("arc/Long Folder Name/sub");
  temp.folder("arcade");
  const std::string root = temp.root().string();
  const Machine m({"DOSDRIVE_C=/", "DOSDRIVE_D=" + root, "DOSDRIVE_E=" + root + "/arc"}, "/z",
                  temp.root() / "arc/Long Folder Name/sub");
  EXPECT_EQ(m.current_drive(), 'E');
  EXPECT_EQ(m.current_directory('E'), Text("\\LONGFO~1\\SUB"));
  EXPECT_EQ(m.current_directory('D'), Text("\\"));

  // /arcade is not below /arc: component-wise, not by characters.
  const Machine beside({"DOSDRIVE_D=" + root, "DOSDRIVE_E=" + root + "/arc"}, "/z",
                       temp.root() / "arcade");
  EXPECT_EQ(beside.current_drive(), 'D');
  EXPECT_EQ(beside.current_directory('D'), Text("\\ARCADE"));
}

TEST(Machine, FindsTheToolFolder) {
  TempDrive temp;
  temp.folder("build/zdrive");
  temp.file("inst/bin/COMMAND.COM");
  EXPECT_EQ(find_tool_folder(temp.root() / "build/quillet"), temp.root() / "build/zdrive");
  EXPECT_EQ(find_tool_folder(temp.root() / "inst/bin/quillet"), temp.root() / "inst/bin");
  EXPECT_EQ(find_tool_folder(temp.root() / "usr/bin/quillet"), temp.root() / "usr/libexec/quillet");
}

// A drive folder replaced between two look-ups: a machine that keeps its drive folders goes on
// in the folder it reached first, one that does not (the program's own) reaches the new one.
TEST(Machine, KeepsADriveFolderFromItsFirstLookUpOnlyWhenAsked) {
  for (const bool keeping : {false, true}) {
    SCOPED_TRACE(keeping ? "kept" : "walked each time");
    TempDrive temp;
    temp.file("drive/FIRST.TXT");
    Machine machine({"DOSDRIVE_D=" + (temp.root() / "drive").string()}, "/z", temp.root());
    if (keeping) machine.keep_drive_folders();
    const auto inode_of = [](const HostPlace& place) {
      struct stat status {};
      EXPECT_EQ(::fstat(place.folder.get(), &status), 0);
      return status.st_ino;
    };
    const ino_t first = inode_of(host_folder_place(Text("D:\\"), machine));
    std::filesystem::rename(temp.root() / "drive", temp.root() / "moved");
    temp.file("drive/SECOND.TXT");
    const ino_t second = inode_of(host_folder_place(Text("D:\\"), machine));
    EXPECT_EQ(second == first, keeping);
    EXPECT_EQ(inode_of(host_folder_place(Text("D:\\"), machine)), second);
  }
}

// A machine that keeps its folders walks a path through the current directory from the
// directory's own folder: the same host paths as a walk from the drive's folder, and the same
// folder even when a folder above it is renamed after its names were worked out.
TEST(Machine, WalksThroughTheCurrentDirectoryFromItsOwnFolderWhenKeeping) {
  struct Case {
    const char* dos_path;
    const char* host_path;
  };
  const Case cases[] = {
      {"C:\\LONGFO~1\\SUB\\A.TXT", "Long Folder Name/sub/a.txt"},
      {"C:\\LONGFO~1\\SUB\\DEEPER\\B.TXT", "Long Folder Name/sub/deeper/b.txt"},
      {"C:\\LONGFO~1\\OTHER.TXT", "Long Folder Name/other.txt"},
      {"C:\\LONGFO~1\\SUBWAY\\D.TXT", "Long Folder Name/subway/d.txt"},
      {"C:\\ELSEWH~1\\C.TXT", "elsewhere/c.txt"},
  };
  for (const bool keeping : {false, true}) {
    SCOPED_TRACE(keeping ? "kept" : "walked each time");
    TempDrive temp;
    for (const Case& c : cases) temp.file(c.host_path);
    Machine machine({"DOSDRIVE_C=" + temp.root().string()}, "/z",
                    temp.root() / "Long Folder Name/sub");
    if (keeping) machine.keep_drive_folders();
    EXPECT_EQ(machine.current_directory('C'), Text("\\LONGFO~1\\SUB"));
    for (const Case& c : cases) {
      EXPECT_EQ(host_path_of_full(Text(c.dos_path), machine), temp.root() / c.host_path)
          << c.dos_path;
    }
    std::filesystem::rename(temp.root() / "Long Folder Name", temp.root() / "Moved Folder");
    const Text sub("C:\\LONGFO~1\\SUB\\A.TXT");
    EXPECT_EQ(error_of([&] { host_place_of_full(sub, machine); }),
              keeping ? 0 : static_cast<int>(ErrorCode::kPathNotFound));
  }
}

}  // namespace
}  // namespace dos
