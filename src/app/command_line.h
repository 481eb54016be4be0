#pragma once
// The program's command line, read as a Linux program's is: --help (-h) and --version (-V)
// print and end, and any other argument is refused. Nothing here changes what the program
// does once it runs; it takes no other argument.

#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class CommandLineAction { kRun, kHelp, kVersion, kRefuse };

struct CommandLine {
  CommandLineAction action = CommandLineAction::kRun;
  std::string refused;  // kRefuse: the argument, with control characters shown as "?"
};

// The first argument decides; none means kRun.
CommandLine read_command_line(const std::vector<std::string_view>& arguments);

// The texts, each ending in a line end. The help ends with the command that shows the
// manual page (manual_page.h).
std::string help_text(std::string_view manual_page_command);
std::string version_text();
std::string refusal_text(const CommandLine& command_line);

// Exit statuses of the command line's own outcomes.
inline constexpr int kStatusRefused = 2;

}  // namespace app
