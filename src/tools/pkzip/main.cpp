// PKZIP.EXE: the archiver. "PKZIP -U archive file..." adds the files an archive lacks and
// replaces held copies by newer files; -A (the default) replaces them always.
//
// It prints the banner, undoes an interrupted update, reads the archive and plans the run;
// a rewrite is handed over to the rewriting archiver (hand_over.h) before anything of the
// plan is printed, every other route is taken here.
#include <variant>

#include "tools/pkzip/hand_over.h"
#include "tools/pkzip/output.h"
#include "tools/pkzip/prepared_run.h"

int main(int argc, char** argv) {
  using namespace pkzip;
  print_line(message_text(Message::kBanner));
  const auto prepared = prepare_run(argc, argv);
  if (const auto* failure = std::get_if<Failure>(&prepared)) return print_failure(*failure);
  const PreparedRun& run = std::get<PreparedRun>(prepared);
  if (run.plan.route == Route::kRewrite) return print_failure(hand_over(argv));
  if (run.plan.route != Route::kRefused) print_decisions(run);
  if (const auto failure = act_without_rewrite(run)) return print_failure(*failure);
  return 0;
}
