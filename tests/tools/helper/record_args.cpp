// A stand-in interpreter for tests: writes its working directory and arguments, NUL-separated,
// into the file named by RECORD_ARGS_FILE, then a line telling whether SIGUSR1 has its default
// action and SIGUSR2 is unblocked. With RECORD_ARGS_INTERRUPT_PARENT set it first sends
// SIGINT and SIGQUIT to its parent; with RECORD_ARGS_TERMINATE_PARENT, SIGTERM. With
// RECORD_ARGS_OPEN_FILES set, the line goes on with whether SIGINT has its default action and
// the numbers from 3 on of the files it has open; RECORD_ARGS_KILL_ITSELF=N then sends it
// signal N, and RECORD_ARGS_EXIT=N makes it end with N.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (std::getenv("RECORD_ARGS_INTERRUPT_PARENT") != nullptr) {
    kill(getppid(), SIGINT);
    kill(getppid(), SIGQUIT);
  }
  if (std::getenv("RECORD_ARGS_TERMINATE_PARENT") != nullptr) kill(getppid(), SIGTERM);
  const char* out = std::getenv("RECORD_ARGS_FILE");
  if (out == nullptr) return 2;
  std::ofstream file(out, std::ios::binary);
  file << std::filesystem::current_path().string() << '\0';
  for (int index = 0; index < argc; ++index) file << argv[index] << '\0';
  struct sigaction action {};
  sigaction(SIGUSR1, nullptr, &action);
  sigset_t mask{};
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  file << (action.sa_handler == SIG_DFL ? "default" : "changed") << ' '
       << (sigismember(&mask, SIGUSR2) ? "blocked" : "unblocked");
  if (std::getenv("RECORD_ARGS_OPEN_FILES") != nullptr) {
    sigaction(SIGINT, nullptr, &action);
    file << "; int " << (action.sa_handler == SIG_DFL ? "default" : "changed") << "; files";
    file.flush();
    for (int number = 3; number < 64; ++number) {
      if (fcntl(number, F_GETFD) >= 0) file << ' ' << number;
    }
  }
  if (const char* signal = std::getenv("RECORD_ARGS_KILL_ITSELF")) std::raise(std::atoi(signal));
  const char* status = std::getenv("RECORD_ARGS_EXIT");
  return status != nullptr ? std::atoi(status) : 0;
}
