/*
 * Words an exit status for a report, trying the table before the signal range.
 */
#include "dos/exit_status.h"

#include <algorithm>

namespace dos {

std::string exit_status_meaning(int status) {
  const auto* row = std::ranges::find(
      kExitStatuses, status, [](const ExitStatusRow& r) { return status_number(r.status); });
  if (row != kExitStatuses.end()) return std::string(row->meaning);
  // 143 gives "ended by signal 15"; 128 itself is unknown.
  if (status > kSignalBase) return "ended by signal " + std::to_string(status - kSignalBase);
  return "an unknown status";
}

}  // namespace dos
