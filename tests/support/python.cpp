/*
 * Runs python3 through env, so that the program is looked up in the PATH built here and not in the
 * test's own.
 */
#include "support/python.h"

#include <cstdlib>

namespace test_support {

std::string python_path() {
  const char* path = std::getenv("PATH");
  // The fixed folders win: PATH=/opt/bin gives "PATH=/usr/local/bin:/usr/bin:/bin:/opt/bin".
  return "PATH=/usr/local/bin:/usr/bin:/bin:" + std::string(path != nullptr ? path : "");
}

Finished run_python(const std::vector<std::string>& arguments,
                    const std::filesystem::path& folder) {
  std::vector<std::string> with_program = {"python3"};
  with_program.insert(with_program.end(), arguments.begin(), arguments.end());
  return run("/usr/bin/env", with_program,
             {.environment = {python_path()},
              .file_size_limit = std::nullopt,
              .working_directory = folder});
}

}  // namespace test_support
