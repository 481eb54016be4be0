// A stand-in command interpreter for the end-to-end tests: it says that it runs, then
// keeps running, without reading the keyboard, until a file named GO appears in its
// working directory (or half a minute has passed), and ends with status 0. With
// SLOW_INTERPRETER_THEN set to a program's host path, it then becomes that program with the
// same arguments, so that a real interpreter runs the command line after the wait.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

int main(int /*argc*/, char** argv) {
  std::fputs("Slow interpreter running\r\n", stdout);
  std::fflush(stdout);
  constexpr auto kPoll = std::chrono::milliseconds(10);
  constexpr auto kLongest = std::chrono::seconds(30);
  const auto until = std::chrono::steady_clock::now() + kLongest;
  while (!std::filesystem::exists("GO") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(kPoll);
  }
  if (const char* then = std::getenv("SLOW_INTERPRETER_THEN")) {
    argv[0] = const_cast<char*>(then);
    ::execv(then, argv);
    return 127;
  }
  return 0;
}
