// The rewriting archiver: linked with libzip, it goes on with a run that PKZIP.EXE began,
// printing each line as it goes.
#include "tools/pkzip/libzip_access.h"

namespace pkzip {

void keep_command_line(char** /*argv*/) {}

bool output_held() {
  return false;
}

void keep_printed_lines() {}

bool continues_a_run() {
  return true;
}

bool libzip_ready(std::string& /*reason*/) {
  return true;
}

}  // namespace pkzip
