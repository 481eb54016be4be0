#pragma once
// The rewriting update runs on libzip; the in-place update needs none of it. PKZIP.EXE is
// built without libzip, so that it starts as fast as a program can: when a run needs the
// rewrite, PKZIP.EXE hands the run over to the rewriting archiver beside it, the same program
// linked with libzip, which goes on from the start with what is left to do.
//
// So that each line is printed once, PKZIP.EXE prints the banner and what it has done (a
// recovery from an undo record) at once, and holds the lines of what it has only decided in
// memory: they are printed when the run ends, before a message on standard error, and before
// a signal ends the run; a hand-over drops them with the rest of the process, and the
// rewriting archiver prints them again.

#include <string>
#include <string_view>

namespace pkzip {

// Remembers the command line, for a hand-over, and makes a signal that ends the run print
// the held lines first.
void start_run(char** argv);

// One line of the run on standard output: printed at once, or held by PKZIP.EXE.
void print_line(std::string_view line);

// Prints the lines held so far; they stay printed through a hand-over.
void keep_printed_lines();

// True in the rewriting archiver, which goes on with a run that PKZIP.EXE began and printed
// the banner of.
bool continues_a_run();

// Called before libzip is first used: true when this program has libzip. PKZIP.EXE is
// replaced by the rewriting archiver instead, and returns false, with the reason, only when
// that cannot be started.
bool libzip_ready(std::string& reason);

}  // namespace pkzip
