/*
 * Starts host programs, waits for them, and runs DOS command lines on top of that. A command line
 * is checked first, then its interpreter is located through the environment and started like any
 * other program, by the service or by posix_spawn. Signals that arrive during the wait are
 * recorded in two flags, which the result carries back once the child has ended. Flags and signal
 * dispositions belong to the whole process, so two runs must not overlap.
 */
#include "dos/command.h"

#include <cerrno>
#include <csignal>
#include <string_view>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "dos/error.h"
#include "dos/exit_status.h"
#include "dos/fatal.h"
#include "dos/interpreter_service.h"
#include "dos/path.h"
#include "dos/spawn_attributes.h"

namespace dos {

namespace {

constexpr std::string_view kComspec = "COMSPEC=";

// Handlers may do very little, so they only store into flags of the type that the language allows
// a signal handler to write.
volatile std::sig_atomic_t interrupted_while_waiting = 0;
volatile std::sig_atomic_t terminated_while_waiting = 0;

extern "C" void note_interrupt(int) {
  interrupted_while_waiting = 1;
}
extern "C" void note_termination(int signal) {
  terminated_while_waiting = signal;
}

// Survives the signals that would end the program for as long as it lives, as a parent
// waiting for a child does: SIGQUIT is ignored; SIGINT, SIGTERM and SIGHUP are only noted,
// so that the caller can act on them once the child has ended.
class HoldInterrupts {
 public:
  HoldInterrupts() {
    // Clearing comes before the handlers are installed: a signal left from an earlier run is not
    // reported again, and one that arrives just after installation is not wiped out.
    interrupted_while_waiting = 0;
    terminated_while_waiting = 0;
    hold(0, SIGINT, note_interrupt);
    hold(1, SIGTERM, note_termination);
    hold(2, SIGHUP, note_termination);
    hold(3, SIGQUIT, SIG_IGN);
  }
  ~HoldInterrupts() {
    // Puts back the dispositions that were in force before, so holds must end in the reverse order
    // of their creation.
    for (std::size_t i = 0; i < kHeld; ++i) sigaction(signals_[i], &saved_[i], nullptr);
  }
  HoldInterrupts(const HoldInterrupts&) = delete;
  HoldInterrupts& operator=(const HoldInterrupts&) = delete;

  bool interrupted() const { return interrupted_while_waiting != 0; }
  int termination() const { return terminated_while_waiting; }

 private:
  static constexpr std::size_t kHeld = 4;
  // No SA_RESTART is set, so a noted signal can make waitpid fail with EINTR; wait_for relies on
  // its own loop for that. Each signal needs its own slot, or a saved disposition would be
  // overwritten.
  void hold(std::size_t slot, int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    signals_[slot] = signal;
    sigaction(signal, &action, &saved_[slot]);
  }
  std::array<int, kHeld> signals_{};
  std::array<struct sigaction, kHeld> saved_{};
};

// The result points into the given strings, which must outlive it and stay unchanged. The closing
// null pointer marks the end of the list for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (std::string& entry : strings) result.push_back(entry.data());
  result.push_back(nullptr);
  return result;
}

// A child ended by a signal has no exit code of its own, so the signal number is added to a base:
// with 128, SIGKILL (9) gives 137.
int status_of(int wait_status) {
  if (WIFSIGNALED(wait_status)) return kSignalBase + WTERMSIG(wait_status);
  return WEXITSTATUS(wait_status);
}

int wait_for(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // A signal only interrupts the wait, and the child is still running, so the wait is repeated.
    // Any other failure leaves no status to read and is reported as 127.
    if (errno != EINTR) return 127;
  }
  return status_of(status);
}

}  // namespace

ProgramRun run_host_program(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment) {
  std::vector<std::string> argv_strings{program.string()};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_strings = environment;
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);

  // Must exist before the child starts, so that no signal slips in between start and wait, and
  // must live until the flags have been read into the result.
  const HoldInterrupts hold;
  int status = 0;
  // An empty result means that the service did not take the program, and it is spawned directly
  // instead.
  if (const auto served = run_through_service(program, argv_strings, environment, true)) {
    if (served->start_error != 0) return ProgramRun{.start_error = served->start_error};
    status = status_of(served->wait_status);
  } else {
    const SpawnAttributes attributes;
    pid_t child = 0;
    const int error = posix_spawn(&child, argv_strings.front().c_str(), nullptr, attributes.get(),
                                  argv.data(), envp.data());
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (error != 0) return ProgramRun{.start_error = error};
    status = wait_for(child);
  }
  return ProgramRun{.start_error = 0,
                    .exit_status = status,
                    .interrupted = hold.interrupted(),
                    .termination = hold.termination()};
}

Text interpreter_name(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    // The first match wins, even with nothing after the equals sign; the name is then empty and
    // the default is not used.
    if (entry.starts_with(kComspec)) return Text(entry.substr(kComspec.size()));
  }
  return Text("\\COMMAND.COM");
}

std::filesystem::path interpreter_path(const std::vector<std::string>& environment,
                                       const Machine& on) {
  return host_path(interpreter_name(environment), on);
}

CommandRun run_command_line(const Text& command_line, const std::vector<std::string>& environment,
                            const Machine& on) {
  // A host argument ends at a NUL byte, so a line holding one cannot be passed whole.
  if (command_line.size() > kCommandLineMax ||
      command_line.view().find('\0') != std::string_view::npos) {
    raise(ErrorCode::kIllegalFunctionCall);
  }
  std::filesystem::path interpreter;
  try {
    interpreter = interpreter_path(environment, on);
  } catch (const RuntimeError&) {
    // Whatever error the path lookup raised, the caller sees the same one as for an interpreter
    // that cannot start.
    raise(ErrorCode::kIllegalFunctionCall);
  }
  const ProgramRun run = run_host_program(interpreter, {"/C", command_line.bytes()}, environment);
  if (run.start_error == ENOMEM || run.start_error == EAGAIN) raise(ErrorCode::kOutOfMemory);
  if (run.start_error != 0) raise(ErrorCode::kIllegalFunctionCall);
  // A request to end (SIGTERM, or SIGHUP when the terminal has gone) is acted on now that
  // the run is over. Ctrl+C reached the child too, and is also this program's break
  // request: the caller sees it in the result.
  if (run.termination != 0) terminate_exit(run.termination);
  return CommandRun{.exit_status = run.exit_status, .interrupted = run.interrupted};
}

void ensure_comspec() {
  for (const std::string& entry : process_environment()) {
    if (entry.starts_with(kComspec)) return;
  }
  ::setenv("COMSPEC", "Z:\\COMMAND.COM", 1);
}

bool interpreter_available(const std::vector<std::string>& environment, const Machine& on) {
  try {
    const std::filesystem::path program = interpreter_path(environment, on);
    struct stat status {};
    // The file type is tested as well because a folder can also carry execute permission.
    return ::stat(program.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(program.c_str(), X_OK) == 0;
  } catch (const RuntimeError&) {
    return false;
  }
}

CommandRun run_command_line(const Text& command_line) {
  return run_command_line(command_line, process_environment(), machine());
}

}  // namespace dos
