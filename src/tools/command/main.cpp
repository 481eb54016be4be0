// COMMAND.COM: the command interpreter. "/C line" runs one command line and ends with the
// exit status of the program it ran; there is no interactive prompt. Once it has found the
// program it becomes that program (same process), so its parent sees the program's own
// exit status, or the signal that ended it.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dos/exit_status.h"
#include "dos/machine.h"
#include "dos/printable.h"
#include "tools/command/bundled_archiver.h"
#include "tools/command/program_search.h"
#include "tools/command/service.h"
#include "tools/pkzip/prepared_run.h"

extern char** environ;  // NOLINT: handed on to the program

namespace {

constexpr std::string_view kBlanks = " \t";

std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t start = line.find_first_not_of(kBlanks);
  while (start != std::string_view::npos) {
    const std::size_t end = line.find_first_of(kBlanks, start);
    words.emplace_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    start = end == std::string_view::npos ? end : line.find_first_not_of(kBlanks, end);
  }
  return words;
}

void say(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The program's argv: {program, arguments...}, over words, whose first is replaced.
std::vector<char*> program_argv(const std::filesystem::path& program,
                                std::vector<std::string>& words) {
  words.front() = program.string();
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// The program runs with no blocked signal and with the dispositions COMMAND.COM was started
// with: it catches none itself, and the program's spawn that started it set every signal to
// its default (dos::run_host_program), so neither the exec nor the call has more to reset. A
// signal that another parent left ignored stays ignored, as an exec leaves it.
void unblock_signals() {
  sigset_t none{};
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

int run_line(std::string_view line) {
  std::vector<std::string> words = split_words(line);
  if (words.empty()) return 0;
  const std::string typed = words.front();
  const auto program = command::find_program(dos::Text(typed), dos::machine());
  if (!program) {
    say("Bad command or file name\n");
    return dos::status_number(dos::ExitStatus::kInterpreterNotFound);
  }
  std::vector<char*> argv = program_argv(*program, words);
  unblock_signals();
  if (command::is_bundled_archiver(*program)) {
    return pkzip::run_archiver(static_cast<int>(argv.size() - 1), argv.data());
  }
  ::execve(argv.front(), argv.data(), environ);
  // The typed name through the one filter: it may hold any byte.
  say("Cannot start " + dos::printable(typed) + ": " + std::strerror(errno) + "\n");
  return dos::status_number(dos::ExitStatus::kInterpreterCannotStart);
}

int run_interpreter(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (arguments.empty() || (arguments.front() != "/C" && arguments.front() != "/c")) {
    say("Quillet command interpreter. Use /C to run a command line.\n");
    return 0;
  }
  // One command line, and the process ends: the program search and the archiver run in it
  // reach each drive's folder once.
  dos::keep_drive_folders();
  std::string line;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    if (index > 1) line += ' ';
    line += arguments[index];
  }
  return run_line(line);
}

}  // namespace

int main(int argc, char** argv) {
  if (command::started_as_service(argc, argv)) return command::serve(run_interpreter);
  return run_interpreter(argc, argv);
}
