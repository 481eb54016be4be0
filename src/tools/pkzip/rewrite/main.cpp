// The rewriting archiver, ".pkzip-rewrite": PKZIP.EXE linked with libzip, started by it in its
// place for a run whose plan is the rewrite (hand_over.h). It does the run again from the
// start, without the banner that PKZIP.EXE printed, and prints each line once.
#include <variant>

#include "tools/pkzip/output.h"
#include "tools/pkzip/prepared_run.h"
#include "tools/pkzip/rewrite/rewrite.h"

int main(int argc, char** argv) {
  using namespace pkzip;
  auto prepared = prepare_run(argc, argv);
  if (const auto* failure = std::get_if<Failure>(&prepared)) return print_failure(*failure);
  if (const auto failure = finish_run(std::get<PreparedRun>(prepared))) {
    return print_failure(*failure);
  }
  return 0;
}
