// The notice on a terminal too small for the windows: wrapped between words at the
// terminal's width, and whole down to 20 by 5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/terminal/size_notice.h"

namespace {

using Lines = std::vector<std::string>;

TEST(SizeNotice, IsWrappedBetweenWordsAtTheTerminalsWidth) {
  struct Case {
    int columns;
    int rows;
    Lines lines;
  };
  const Case cases[] = {
      {79, 24, {"Please make the terminal at least 80 by 24 (it is 79 by 24)."}},
      {40, 10, {"Please make the terminal at least 80 by", "24 (it is 40 by 10)."}},
      {20, 5, {"Please make the", "terminal at least 80", "by 24 (it is 20 by", "5)."}},
      // Smaller still: words wider than a line are broken, and what fits is shown.
      {6, 3, {"Please", "make", "the"}},
      {4, 2, {"Plea", "se"}},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(forms::size_notice(c.columns, c.rows, 80, 24), c.lines) << c.columns << "x" << c.rows;
  }
}

}  // namespace
