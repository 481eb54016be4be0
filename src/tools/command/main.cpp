// COMMAND.COM: the command interpreter. "/C line" runs one command line and ends with the
// exit status of the program it ran; there is no interactive prompt.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dos/command.h"
#include "dos/machine.h"
#include "tools/command/program_search.h"

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr int kNotFoundStatus = 1;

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

int run_line(std::string_view line) {
  std::vector<std::string> words = split_words(line);
  if (words.empty()) return 0;
  const auto program = command::find_program(dos::Text(words.front()), dos::machine());
  if (!program) {
    say("Bad command or file name\n");
    return kNotFoundStatus;
  }
  words.erase(words.begin());
  const dos::ProgramRun run = dos::run_host_program(*program, words, dos::process_environment());
  if (run.start_error != 0) {
    say("Bad command or file name\n");
    return kNotFoundStatus;
  }
  return run.exit_status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (arguments.empty() || (arguments.front() != "/C" && arguments.front() != "/c")) {
    say("Quillet command interpreter. Use /C to run a command line.\n");
    return 0;
  }
  std::string line;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    if (index > 1) line += ' ';
    line += arguments[index];
  }
  return run_line(line);
}
