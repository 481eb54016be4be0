#pragma once
// What a batch tells the user when it ends: how many archives were stamped and, for each
// one that was not, why. An archive counts as stamped when its archiver run ended with
// status 0. Archives are named as the user knows them: "HOLIDA~2.ZIP (Holiday photos
// 2024.zip)" where the DOS name stands for another host name.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "dos/text.h"

namespace mainfrm {

class BatchReport {
 public:
  // directory: the archive directory, as the specification gives it, in which the
  // archives' host names are looked up.
  BatchReport(std::size_t archives, dos::Text directory)
      : archives_(archives), directory_(std::move(directory)) {}

  // The archiver run of an archive ended with this exit status.
  void run_ended(const dos::Text& archive, int exit_status);
  // The archive was not handed to the archiver, for the reason given: its name no longer
  // leads to the file that was listed, so it is named by its DOS name alone.
  void skipped(const dos::Text& archive, std::string_view reason);

  // The message box text: "Stamped 4 archives." or "Stamped 2 of 4 archives." and a line
  // per archive not stamped, at most kShownProblems of them, then "and N more.".
  dos::Text summary() const;
  // The line written before "*Break*": "Stamped 3 of 4 archives; the break came during
  // B.ZIP."
  std::string break_line(const dos::Text& archive) const;

  static constexpr std::size_t kShownProblems = 15;

 private:
  struct Problem {
    dos::Text archive;
    bool host_known = false;  // its name still leads to the file that was listed
    std::string reason;
  };
  // The archive as the user knows it; host names are looked up only for the lines shown.
  std::string label(const Problem& problem, std::size_t width) const;

  std::size_t archives_ = 0;
  dos::Text directory_;
  std::size_t stamped_ = 0;
  std::vector<Problem> problems_;
};

}  // namespace mainfrm
