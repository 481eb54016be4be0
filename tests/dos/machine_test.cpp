#include <gtest/gtest.h>

#include <fstream>

#include "dos/machine.h"
#include "support/temp_drive.h"

namespace dos {
namespace {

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

}  // namespace
}  // namespace dos
