// The rewriting archiver: linked with libzip, it goes on with a run that PKZIP.EXE began,
// printing each line as it goes.
#include <cstdio>

#include "tools/pkzip/hand_over.h"

namespace pkzip {

void start_run(char** /*argv*/) {}

void print_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void keep_printed_lines() {}

bool continues_a_run() {
  return true;
}

bool libzip_ready(std::string& /*reason*/) {
  return true;
}

}  // namespace pkzip
