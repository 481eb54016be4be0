/*
 * Gathers the outcome of each archive while the batch runs and words it at the end. Successful
 * runs only raise a counter, while failed runs and skipped archives are kept in the order they
 * were reported. The summary and the break line both read that state, so they tell only what has
 * been reported up to then.
 */
#include "mainfrm/batch_report.h"

#include <algorithm>

#include "dos/exit_status.h"
#include "dos/shown_names.h"
#include "forms/runtime.h"
#include "mainfrm/archive_label.h"
#include "mainfrm/counted.h"

namespace mainfrm {

namespace {

// The rows of the message box that the archives' lines may take.
constexpr std::size_t kProblemRows = 17;

}  // namespace

std::string BatchReport::label(const Problem& problem, std::size_t width) const {
  const dos::Text host =
      problem.host_known ? dos::shown_host_name(directory_, problem.archive) : dos::Text();
  // The 2 stands for the ": " that summary() puts between label and reason. A reason that fills
  // the width leaves 0 for the label, where a plain unsigned subtraction would wrap to a huge
  // width.
  const std::size_t used = problem.reason.size() + 2;
  return archive_label(problem.archive, host, width > used ? width - used : 0).bytes();
}

void BatchReport::run_ended(const dos::Text& archive, int exit_status) {
  if (exit_status == dos::status_number(dos::ExitStatus::kSuccess)) {
    ++stamped_;
    return;
  }
  problems_.push_back(Problem{archive, true,
                              "status " + std::to_string(exit_status) + ", " +
                                  std::string(dos::exit_status_meaning(exit_status))});
}

void BatchReport::skipped(const dos::Text& archive, std::string_view reason) {
  problems_.push_back(Problem{archive, false, std::string(reason)});
}

dos::Text BatchReport::summary() const {
  if (stamped_ == archives_) return dos::Text("Stamped " + counted(archives_, "archive") + ".");
  std::string text =
      "Stamped " + std::to_string(stamped_) + " of " + counted(archives_, "archive") + ".";
  const std::size_t shown = std::min(problems_.size(), kShownProblems);
  // Each archive's line takes two rows of the message box while the rows suffice for that,
  // one when more are shown; a long host name is cut to fit.
  const std::size_t rows_each =
      std::clamp<std::size_t>(kProblemRows / std::max<std::size_t>(shown, 1), 1, 2);
  // Up to 8 shown problems get 17 / 8 = 2 rows each, 9 or more get 17 / 9 = 1. The label and its
  // reason share this width.
  const std::size_t width = rows_each * static_cast<std::size_t>(forms::kMessageTextWidth);
  for (std::size_t i = 0; i < shown; ++i) {
    text.append(dos::kCrLf).append(label(problems_[i], width)).append(": ");
    text.append(problems_[i].reason);
  }
  if (problems_.size() > shown) {
    text.append(dos::kCrLf).append("and " + std::to_string(problems_.size() - shown) + " more.");
  }
  return dos::Text(text);
}

std::string BatchReport::break_line(const dos::Text& archive) const {
  // The empty reason keeps label() from reserving room for one, so the name has nearly the whole
  // text limit.
  return "Stamped " + std::to_string(stamped_) + " of " + counted(archives_, "archive") +
         "; the break came during " + label(Problem{archive, true, {}}, dos::kTextMax) + ".";
}

}  // namespace mainfrm
