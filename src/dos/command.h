#pragma once
// Running a command line through the command interpreter, and starting a host program and
// waiting for it, which the interpreter itself also uses.

#include <filesystem>
#include <string>
#include <vector>

#include "dos/machine.h"
#include "dos/text.h"

namespace dos {

inline constexpr std::size_t kCommandLineMax = 124;

// What a run of a command line came to.
struct CommandRun {
  int exit_status = 0;       // the interpreter's, so the program's it ran (see exit_status.h)
  bool interrupted = false;  // Ctrl+C (SIGINT) reached this program while it waited
};

// Runs command_line through the command interpreter and waits until it ends. The
// interpreter is the program named by the first environment entry beginning with the exact
// bytes "COMSPEC=" (the rest is its DOS path), else \COMMAND.COM of the current drive; it
// gets the arguments "/C" and the command line, the host working directory and the
// environment. Raises 5 "Illegal function call" for a line longer than kCommandLineMax
// (nothing runs) or an interpreter that cannot start, and 7 "Out of memory" when the host
// lacks the memory or processes to start it. A Ctrl+C (SIGINT) while the interpreter runs
// goes to the interpreter; once it has ended, the run reports it as interrupted, and the
// caller acts on the break request. A SIGTERM or SIGHUP meanwhile ends the program through
// dos::terminate_exit() once the interpreter has ended.
CommandRun run_command_line(const Text& command_line);
CommandRun run_command_line(const Text& command_line, const std::vector<std::string>& environment,
                            const Machine& on);

// The DOS name of the interpreter named by an environment (see run_command_line), as given.
Text interpreter_name(const std::vector<std::string>& environment);
// The host path of the interpreter named by an environment (see run_command_line).
std::filesystem::path interpreter_path(const std::vector<std::string>& environment,
                                       const Machine& on);
// True when that interpreter exists as a plain file this process may run.
bool interpreter_available(const std::vector<std::string>& environment = process_environment(),
                           const Machine& on = machine());

// As DOS does at boot: when the process's environment has no entry beginning with
// "COMSPEC=", sets COMSPEC=Z:\COMMAND.COM.
void ensure_comspec();

struct ProgramRun {
  int start_error = 0;       // errno when the program did not start, else 0
  int exit_status = 0;       // its exit status, 128 + the signal when a signal ended it
  bool interrupted = false;  // SIGINT reached this process while it waited
  int termination = 0;       // SIGTERM or SIGHUP that reached it while it waited, else 0
};

// Starts a host program (no shell) with argv {program, arguments...} and environment, and
// waits for it. The caller survives SIGINT, SIGTERM and SIGHUP (noted in the result) and
// ignores SIGQUIT until it ends; the program starts with default signal dispositions and no
// blocked signal. This program's own interpreter runs through its service
// (interpreter_service.h), to the same effect.
ProgramRun run_host_program(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment);

}  // namespace dos
