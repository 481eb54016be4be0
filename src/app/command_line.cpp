/*
 * Turns the argument list into one action by comparing its first entry with a table of options,
 * and builds the text for each outcome that ends the program. Printing and the exit status are
 * left to the caller.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>

namespace app {

namespace {

struct Option {
  std::string_view long_name;
  std::string_view short_name;
  CommandLineAction action;
};

constexpr std::array<Option, 2> kOptions = {{
    {"--help", "-h", CommandLineAction::kHelp},
    {"--version", "-V", CommandLineAction::kVersion},
}};

// An argument is echoed on the user's terminal: no control character of it reaches it.
std::string shown(std::string_view argument) {
  std::string text(argument);
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, compare
  // below 0x20 and turn into "?".
  std::ranges::replace_if(
      text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }, '?');
  return text;
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string_view>& arguments) {
  if (arguments.empty()) return {};
  const std::string_view first = arguments.front();
  // Only a whole spelling matches, so "--help=x" or "-hV" falls through to the refusal.
  for (const Option& option : kOptions) {
    if (first == option.long_name || first == option.short_name) return {option.action, {}};
  }
  return {CommandLineAction::kRefuse, shown(first)};
}

std::string help_text(std::string_view manual_page_command) {
  return "Usage: quillet [--help | --version]\n"
         "\n"
         "Stamps a one-line description into FILE_ID.DIZ of each ZIP archive of a batch.\n"
         "Quillet is interactive: started with no argument, it opens its window on the\n"
         "terminal (80 by 24 or larger), where you name the archives and the file of\n"
         "description lines. It takes no other argument.\n"
         "\n"
         "  -h, --help     show this text and end\n"
         "  -V, --version  show the version and end\n"
         "\n"
         "The manual page tells the rest: " +
         std::string(manual_page_command) + "\n";
}

std::string version_text() {
  // The literals join at compile time, so QUILLET_VERSION must expand to a quoted string.
  return "quillet " QUILLET_VERSION "\n";
}

// Quotes refused as it stands, relying on read_command_line to have replaced its control
// characters.
std::string refusal_text(const CommandLine& command_line) {
  return "quillet: unknown argument \"" + command_line.refused +
         "\" (quillet takes no arguments; see quillet --help)\n";
}

}  // namespace app
