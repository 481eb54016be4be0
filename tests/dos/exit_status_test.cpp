// The exit statuses of the Z: programs: one table, told apart by number, explained in the
// manual page as the report words them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "dos/exit_status.h"

namespace {

// Each table row must have its own number and a manual entry in exactly the built form, so a
// reworded meaning has to change in both places.
TEST(ExitStatus, TheInterpretersOwnStatusesAreApartFromTheArchiversAndEveryRowIsInTheManual) {
  std::ifstream manual_file(QUILLET_MANUAL_PAGE);
  const std::string manual{std::istreambuf_iterator<char>(manual_file), {}};
  // A manual that could not be opened reads as empty and stops the test here, before every row
  // fails.
  ASSERT_FALSE(manual.empty());
  std::set<int> numbers;
  for (const dos::ExitStatusRow& row : dos::kExitStatuses) {
    const int number = dos::status_number(row.status);
    // insert reports false for a number that an earlier row already took.
    EXPECT_TRUE(numbers.insert(number).second) << number;
    // Numbers from the base upwards stand for signals, so a row there would be ambiguous.
    EXPECT_LT(number, dos::kSignalBase) << number;
    const std::string entry = ".B " + std::to_string(number) + "\n" + std::string(row.program) +
                              ": " + std::string(row.meaning) + ".\n";
    EXPECT_NE(manual.find(entry), std::string::npos) << entry;
  }
  EXPECT_NE(dos::status_number(dos::ExitStatus::kInterpreterNotFound),
            dos::status_number(dos::ExitStatus::kArchiverUsage));
}

TEST(ExitStatus, EveryStatusHasAMeaning) {
  // 137 is 128 + 9, a signal's status; 42 shows the fallback wording.
  const std::pair<int, std::string> cases[] = {
      {3, "not a ZIP archive it may update"},
      {127, "the archiver was not found"},
      {137, "ended by signal 9"},
      {42, "an unknown status"},
  };
  for (const auto& [status, meaning] : cases) EXPECT_EQ(dos::exit_status_meaning(status), meaning);
}

}  // namespace
