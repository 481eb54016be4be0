#pragma once
// Python, as the tests run it: from the system's folders first, whatever PATH puts before
// them, so that the zipfile module is the one users have.

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace test_support {

// The PATH entry for programs that run Python.
std::string python_path();

// python3 with the arguments, in folder (the test's own when empty).
Finished run_python(const std::vector<std::string>& arguments,
                    const std::filesystem::path& folder = {});

}  // namespace test_support
