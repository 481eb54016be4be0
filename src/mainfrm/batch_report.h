#pragma once
// What a batch tells the user when it ends: how many archives were stamped and, for each
// one that was not, why. An archive counts as stamped when its archiver run ended with
// status 0.

#include <cstddef>
#include <string>
#include <vector>

#include "dos/text.h"

namespace mainfrm {

class BatchReport {
 public:
  explicit BatchReport(std::size_t archives) : archives_(archives) {}

  // The archiver run of an archive ended with this exit status.
  void run_ended(const dos::Text& archive, int exit_status);
  // The archive was not handed to the archiver, for the reason given.
  void skipped(const dos::Text& archive, std::string_view reason);

  // The message box text: "Stamped 4 archives." or "Stamped 2 of 4 archives." and a line
  // per archive not stamped, at most kShownProblems of them, then "and N more.".
  dos::Text summary() const;
  // The line written before "*Break*": "Stamped 3 of 4 archives; the break came during
  // B.ZIP."
  std::string break_line(const dos::Text& archive) const;

  static constexpr std::size_t kShownProblems = 15;

 private:
  std::size_t archives_ = 0;
  std::size_t stamped_ = 0;
  std::vector<std::string> problems_;
};

}  // namespace mainfrm
