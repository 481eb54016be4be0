#pragma once
// The terminal backend: the cell screen on a real terminal through ncursesw.

#include <memory>

#include "forms/backend.h"

namespace forms {

// Takes the terminal over (curses mode, mouse reporting, signal handling for SIGINT,
// SIGTERM, SIGHUP and SIGWINCH). shutdown() or the destructor gives it back.
std::unique_ptr<Backend> make_terminal_backend();

}  // namespace forms
