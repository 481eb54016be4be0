#pragma once
// How to read the manual page, found from where the program stands: "man quillet" beside
// an installed copy, else "man -l" with the page of the source tree or the build tree, for a
// program run where it was built.

#include <filesystem>
#include <string>

namespace app {

// For the program at executable:
// - <bin>/../share/man/man1/quillet.1.gz (or .1) exists: "man quillet";
// - <bin>/../man/quillet.1 (the source tree, the build folder inside it) or
//   <bin>/package/quillet.1 (the build tree's copy) exists: "man -l <that page>", the path
//   quoted for the shell where it needs it;
// - neither: "man quillet".
std::string manual_page_command(const std::filesystem::path& executable);
// The same for this process's own executable.
std::string manual_page_command();

}  // namespace app
