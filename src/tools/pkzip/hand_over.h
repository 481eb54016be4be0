#pragma once
// PKZIP.EXE has no libzip, so that it starts as fast as a program can. A run whose plan is the
// rewrite is handed over, before any of its decisions is printed, to the rewriting archiver
// beside it (".pkzip-rewrite", the same archiver linked with libzip): it is started in this
// process's place with the same arguments and does the run again from the start, without the
// banner. What was printed before the hand-over (the banner, a recovery) is flushed first,
// and is not printed again: the recovery is done.

#include "tools/pkzip/failure.h"

namespace pkzip {

// Returns only when the rewriting archiver cannot be started, with why.
Failure hand_over(char** argv);

}  // namespace pkzip
