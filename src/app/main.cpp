// The start module: the command line's options, the environment as DOS leaves it at boot,
// the main window, and the forms run time's loop until the program ends.
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/manual_page.h"
#include "app/startup.h"
#include "dos/command.h"
#include "dos/fatal.h"
#include "dos/machine.h"
#include "forms/process_hooks.h"
#include "forms/terminal/terminal_backend.h"

namespace {

// Prints a text of the command line's on standard output; 0, or 1 when it cannot be written.
int print(const std::string& text) {
  std::cout << text << std::flush;
  if (std::cout) return 0;
  std::cerr << "quillet: standard output cannot be written\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const app::CommandLine command_line = app::read_command_line(arguments);
  switch (command_line.action) {
    case app::CommandLineAction::kHelp:
      return print(app::help_text(app::manual_page_command()));
    case app::CommandLineAction::kVersion:
      return print(app::version_text());
    case app::CommandLineAction::kRefuse:
      std::cerr << app::refusal_text(command_line);
      return app::kStatusRefused;
    case app::CommandLineAction::kRun:
      break;
  }
  if (const std::string problem = dos::working_directory_problem(); !problem.empty()) {
    std::cerr << "quillet: " << problem << '\n';
    return 1;
  }
  dos::ensure_comspec();
  std::unique_ptr<forms::Backend> backend;
  try {
    backend = forms::make_terminal_backend();
  } catch (const std::exception& error) {  // no terminal, or one the program cannot drive
    std::cerr << "quillet: " << error.what() << '\n';
    return 1;
  }
  forms::install_process_hooks(*backend);
  forms::Runtime runtime(*backend);
  try {
    app::start(runtime);
  } catch (const dos::RuntimeError& error) {
    dos::fatal_error(error, "QUILLET", "start");
  } catch (const std::bad_alloc&) {
    dos::fatal_error(dos::RuntimeError(dos::ErrorCode::kOutOfMemory), "QUILLET", "start");
  }
  return runtime.run();
}
