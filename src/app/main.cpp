// The start module: the environment as DOS leaves it at boot, the main window, and the
// forms run time's loop until the program ends.
#include <exception>
#include <iostream>
#include <memory>
#include <new>

#include "app/startup.h"
#include "dos/command.h"
#include "dos/fatal.h"
#include "forms/process_hooks.h"
#include "forms/terminal/terminal_backend.h"

int main() {
  dos::ensure_comspec();
  std::unique_ptr<forms::Backend> backend;
  try {
    backend = forms::make_terminal_backend();
  } catch (const std::exception& error) {  // e.g. a terminal type without a description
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
