/*
 * Checks the order in which names collate, and the text and exit status with which a fatal error
 * ends the program.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dos/collate.h"
#include "dos/fatal.h"

#include <unistd.h>

namespace dos {
namespace {

TEST(Collation, SortsCaseAndAccentInsensitivelyWithPrefixesFirst) {
  // The literals are split after \x8E because a B right behind it would be read as another hex
  // digit. The sort is stable, so names that compare equal would keep their order here.
  std::vector<std::string> names = {"AB.ZIP",
                                    "a1.zip",
                                    "A.ZIP",
                                    "\x8E"
                                    "B",
                                    "AA",
                                    "b"};
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return collate_compare(a, b) < 0;
  });
  // "." (46) sorts before digits (48..57), digits before letters; Ä collates as A.
  // ÄB collates as AB, a prefix of AB.ZIP.
  EXPECT_EQ(names, (std::vector<std::string>{"A.ZIP", "a1.zip", "AA",
                                             "\x8E"
                                             "B",
                                             "AB.ZIP", "b"}));
  EXPECT_EQ(collate_compare("abc", "ABC"), 0);
  EXPECT_LT(collate_compare("AB", "ABC"), 0);
  EXPECT_EQ(collate_weight(0x82), 'E');   // é
  EXPECT_EQ(collate_weight(0xA5), 'N');   // Ñ
  EXPECT_EQ(collate_weight(0xE1), 0xE1);  // ß is not an accented letter
}

// The module name is padded to eight characters before the space: MAINFRM gets one blank and
// BROWSE two. Number 3 yields the general wording instead of a text of its own.
TEST(FatalPath, MessageHasTheStatedShape) {
  EXPECT_EQ(
      fatal_message(61, "MAINFRM", "Command1_Click"),
      "\r\nDisk full in line No line number in module MAINFRM  at address Command1_Click\r\n");
  EXPECT_EQ(fatal_message(3, "BROWSE", "x"),
            "\r\nUnprintable error in line No line number in module BROWSE   at address x\r\n");
}

TEST(FatalPathDeathTest, ExitsWith255AfterTheShutdownHook) {
  // Each statement runs in a child process, so the test program survives the exit and the hook set
  // there does not reach the second check.
  EXPECT_EXIT(
      {
        set_shutdown_hook([] { (void)!::write(1, "[hook]", 6); });
        fatal_error(RuntimeError(ErrorCode::kDiskFull), "MAINFRM", "here");
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(break_exit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace dos
