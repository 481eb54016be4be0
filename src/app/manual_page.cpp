/*
 * Picks the shell command that shows the manual page by testing for page files at places relative
 * to the program's folder. An installed page wins over a copy from the source or build tree, and
 * with no page found the plain command is the answer.
 */
#include "app/manual_page.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "dos/machine.h"

namespace app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstalled = "man quillet";

// The error_code form does not throw, so a path that is missing or cannot be examined counts as no
// file.
bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// A path as a shell word: as it stands when it holds only safe characters, else in single
// quotes.
std::string shell_word(const std::string& path) {
  const bool plain = std::ranges::all_of(path, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+,:@").find(c) != std::string_view::npos;
  });
  if (plain && !path.empty()) return path;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
  // escaped quote and reopens it: a'b becomes 'a'\''b'.
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string manual_page_command(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  const fs::path installed = folder / ".." / "share" / "man" / "man1";
  if (is_file(installed / "quillet.1.gz") || is_file(installed / "quillet.1")) {
    return std::string(kInstalled);
  }
  const std::array<fs::path, 2> uninstalled = {folder / ".." / "man" / "quillet.1",
                                               folder / "package" / "quillet.1"};
  for (const fs::path& page : uninstalled) {
    // Folds ".." by text alone: /q/build/../man/quillet.1 is shown as /q/man/quillet.1.
    if (is_file(page)) return "man -l " + shell_word(page.lexically_normal().string());
  }
  return std::string(kInstalled);
}

std::string manual_page_command() {
  const fs::path executable = dos::own_executable();
  return executable.empty() ? std::string(kInstalled) : manual_page_command(executable);
}

}  // namespace app
