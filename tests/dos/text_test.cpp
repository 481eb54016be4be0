/*
 * Pins down the limits of dos::Text and of the substring functions that work on it, then the
 * wording of run-time errors. Positions count from 1 and 0 means not found. Failures are checked
 * through error_of, which gives the error's number, or 0 when the call succeeds.
 */
#include "dos/text.h"

#include <gtest/gtest.h>

#include "dos/error.h"
#include "support/error_of.h"

namespace dos {
namespace {

using testing::error_of;

TEST(Text, HoldsAnyByteAndComparesByLengthAndBytes) {
  // The explicit length keeps the NUL and the "b"; a bare literal would end at the NUL.
  const Text with_nul(std::string_view("a\0b", 3));
  EXPECT_EQ(with_nul.size(), 3u);
  EXPECT_NE(with_nul, Text("a"));
  EXPECT_NE(Text("A"), Text("a"));
  EXPECT_EQ(Text(std::string_view("a\0b", 3)), with_nul);
}

TEST(Text, JoiningPastTheLimitFailsWithoutTruncating) {
  Text full(kTextMax, 'x');
  EXPECT_EQ(error_of([&] { full += Text("y"); }), 5);
  EXPECT_EQ(full.size(), kTextMax);
  // One below the limit plus one byte lands exactly on it, which is still allowed.
  EXPECT_EQ(error_of([&] { (void)(Text(kTextMax - 1, 'x') + Text("y")); }), 0);
  EXPECT_EQ(error_of([] { Text(std::string(kTextMax + 1, 'x')); }), 5);
}

TEST(Text, SubstringRules) {
  const Text abc("abc");
  EXPECT_EQ(instr(Text("a\r\nb\r\n"), Text(kCrLf)), 2u);
  EXPECT_EQ(instr(abc, Text("x")), 0u);
  EXPECT_EQ(instr(abc, Text("c"), 3), 3u);
  // A start past the end finds nothing and is no error, while a start of 0 is one.
  EXPECT_EQ(instr(abc, Text("a"), 9), 0u);
  EXPECT_EQ(left(abc, 9), abc);
  EXPECT_EQ(left(abc, 0), Text());
  EXPECT_EQ(right(abc, 2), Text("bc"));
  EXPECT_EQ(mid(abc, 2), Text("bc"));
  EXPECT_EQ(mid(abc, 4), Text());
  EXPECT_EQ(mid(abc, 9, 2), Text());
  EXPECT_EQ(mid(abc, 1, 2), Text("ab"));
  // Negative lengths and positions below 1 are refused, not clamped as too large ones are.
  for (const auto& bad : std::vector<std::function<void()>>{
           [&] { (void)left(abc, -1); }, [&] { (void)right(abc, -1); }, [&] { (void)mid(abc, 0); },
           [&] { (void)mid(abc, 1, -1); }, [&] { (void)instr(abc, Text("a"), 0); }}) {
    EXPECT_EQ(error_of(bad), 5);
  }
}

TEST(RuntimeErrors, CarryTheirFixedMessages) {
  EXPECT_STREQ(RuntimeError(ErrorCode::kIllegalFunctionCall).what(), "Illegal function call");
  EXPECT_EQ(error_message(401), "Can't show non-modal form when modal form is displayed");
  EXPECT_EQ(error_message(75), "Path/File access error");
  EXPECT_EQ(error_message(1), "Unprintable error");
  EXPECT_EQ(error_message(999), "Unprintable error");
}

}  // namespace
}  // namespace dos
