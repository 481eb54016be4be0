#pragma once
// What a run prints: its lines on standard output and a failure on standard error, after
// the lines so far. Lines are buffered; flush_lines() puts them out before the run changes
// anything or hands itself over, so that what was printed is never lost or printed twice.

#include <string_view>

#include "tools/pkzip/failure.h"

namespace pkzip {

void print_line(std::string_view line);
void flush_lines();

// "PKZIP: " and the failure's text on standard error, and for a usage failure the usage line;
// returns the exit status the run ends with.
int print_failure(const Failure& failure);

}  // namespace pkzip
