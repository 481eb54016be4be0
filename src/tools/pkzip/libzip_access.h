#pragma once
// The rewriting update runs on libzip; the in-place update needs none of it. PKZIP.EXE is
// built without libzip, so that it starts as fast as a program can: when a run needs the
// rewrite, PKZIP.EXE hands the run over to the rewriting archiver beside it, the same program
// linked with libzip, which goes on from the start with what is left to do. PKZIP.EXE holds
// back the lines that the rewriting archiver would print again, so that each line is printed
// once: the banner and what it has done are printed, what it has only decided is held.

#include <string>

namespace pkzip {

// Remembers the command line, for a hand-over.
void keep_command_line(char** argv);

// True when what this run prints may still be dropped for a hand-over: the lines are then
// held until the run ends or keep_printed_lines.
bool output_held();

// The lines printed so far stay printed through a hand-over.
void keep_printed_lines();

// True in the rewriting archiver, which goes on with a run that PKZIP.EXE began and printed
// the banner of.
bool continues_a_run();

// Called before libzip is first used: true when this program has libzip. PKZIP.EXE is
// replaced by the rewriting archiver instead, and returns false, with the reason, only when
// that cannot be started.
bool libzip_ready(std::string& reason);

}  // namespace pkzip
