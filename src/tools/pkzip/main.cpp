// PKZIP.EXE: the archiver. "PKZIP -U archive file..." adds the files an archive lacks and
// replaces held copies by newer files; -A (the default) replaces them always.
//
// It prints the banner, undoes an interrupted update, reads the archive once and plans the
// run, then takes the plan's route, in place or whole, itself (prepared_run.h).
#include "dos/machine.h"
#include "tools/pkzip/prepared_run.h"

int main(int argc, char** argv) {
  dos::keep_drive_folders();  // one run, which reaches each drive's folder once
  return pkzip::run_archiver(argc, argv);
}
