#include "mainfrm/batch_report.h"

#include <algorithm>

#include "dos/exit_status.h"
#include "mainfrm/counted.h"

namespace mainfrm {

void BatchReport::run_ended(const dos::Text& archive, int exit_status) {
  if (exit_status == dos::status_number(dos::ExitStatus::kSuccess)) {
    ++stamped_;
    return;
  }
  problems_.push_back(archive.bytes() + ": status " + std::to_string(exit_status) + ", " +
                      dos::exit_status_meaning(exit_status));
}

void BatchReport::skipped(const dos::Text& archive, std::string_view reason) {
  problems_.push_back(archive.bytes() + ": " + std::string(reason));
}

dos::Text BatchReport::summary() const {
  if (stamped_ == archives_) return dos::Text("Stamped " + counted(archives_, "archive") + ".");
  std::string text =
      "Stamped " + std::to_string(stamped_) + " of " + counted(archives_, "archive") + ".";
  const std::size_t shown = std::min(problems_.size(), kShownProblems);
  for (std::size_t i = 0; i < shown; ++i) text.append(dos::kCrLf).append(problems_[i]);
  if (problems_.size() > shown) {
    text.append(dos::kCrLf).append("and " + std::to_string(problems_.size() - shown) + " more.");
  }
  return dos::Text(text);
}

std::string BatchReport::break_line(const dos::Text& archive) const {
  return "Stamped " + std::to_string(stamped_) + " of " + counted(archives_, "archive") +
         "; the break came during " + archive.bytes() + ".";
}

}  // namespace mainfrm
