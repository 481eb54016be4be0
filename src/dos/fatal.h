#pragma once
// The two ways a failure or a break request ends the program: the fatal-error path (the
// message as plain console text, exit status 255) and Break ("*Break*", exit status 0).
// Both first run the give-back hook (the batch's folder as it was) and the shutdown hook,
// through which the forms run time takes the screen down.

#include <functional>
#include <string>
#include <string_view>

#include "dos/error.h"

namespace dos {

// Replaces the hook that puts back what a running batch changed in its folder. Every way
// out below runs it first; it runs at most once.
void set_give_back_hook(std::function<void()> hook);

// Replaces the hook run before anything is written. It must leave the terminal in its
// normal state; it runs at most once.
void set_shutdown_hook(std::function<void()> hook);

// The console text of a fatal error: module is the failing form module ("MAINFRM"),
// location names the failing statement (any text).
std::string fatal_message(int number, std::string_view module, std::string_view location);

[[noreturn]] void fatal_error(const RuntimeError& error, std::string_view module,
                              std::string_view location);
[[noreturn]] void break_exit();
// The same with a line written before "*Break*", such as how far a batch got.
[[noreturn]] void break_exit(std::string_view line);
// A request to end from outside (SIGTERM, SIGHUP): the hook runs, status 128 + signal.
[[noreturn]] void terminate_exit(int signal);

}  // namespace dos
