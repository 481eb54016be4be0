/*
 * Ends the program after a fatal error, a break or an outside request to stop. Each way out first
 * runs the registered hooks, so console text is written only after the shutdown hook has dealt
 * with the terminal, and then leaves through _Exit, which runs no destructors or atexit handlers.
 * The error and break paths also wait for a key when input and output are both terminals; the
 * outside request does not.
 */
#include "dos/fatal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "dos/exit_status.h"

namespace dos {

namespace {

std::function<void()>& shutdown_hook() {
  static std::function<void()> hook;
  return hook;
}

std::function<void()>& give_back_hook() {
  static std::function<void()> hook;
  return hook;
}

// The batch's folder first, then the terminal.
void run_shutdown_hook() {
  // The slot is emptied before the call, so a hook that itself reaches one of the exits is not run
  // a second time.
  if (auto give_back = std::exchange(give_back_hook(), nullptr)) give_back();
  auto hook = std::exchange(shutdown_hook(), nullptr);
  if (hook) hook();
}

void write_console(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool console_redirected() {
  return !::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO);
}

void discard_typed_keys() {
  if (::isatty(STDIN_FILENO)) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

// "Press any key to return to system": waits for one key in raw mode, after throwing away
// what was typed before the prompt.
void press_any_key() {
  if (console_redirected()) return;
  write_console("\r\nPress any key to return to system");
  termios saved{};
  const bool have_termios = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (have_termios) {
    termios raw = saved;
    // Without ICANON a key arrives without Enter; without ISIG, Ctrl+C is read as a key instead of
    // raising a signal.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  ::poll(nullptr, 0, 300);  // the short pause before typed keys are discarded
  discard_typed_keys();
  char key = 0;
  (void)!::read(STDIN_FILENO, &key, 1);
  discard_typed_keys();  // the rest of a multi-byte key sequence
  if (have_termios) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  write_console("\r\n");
}

}  // namespace

void set_give_back_hook(std::function<void()> hook) {
  give_back_hook() = std::move(hook);
}

void set_shutdown_hook(std::function<void()> hook) {
  shutdown_hook() = std::move(hook);
}

std::string fatal_message(int number, std::string_view module, std::string_view location) {
  // The module name fills exactly eight columns: "MAINFRM" gains one space, a longer name loses
  // its tail.
  std::string padded(module.substr(0, 8));
  padded.resize(8, ' ');
  std::string text = "\r\n";
  text += error_message(number);
  text += " in ";
  text += "line ";
  text += "No line number in ";
  text += "module ";
  text += padded;
  text += " at address ";
  text += location;
  text += "\r\n";
  return text;
}

void fatal_error(const RuntimeError& error, std::string_view module, std::string_view location) {
  run_shutdown_hook();
  write_console(fatal_message(error.number(), module, location));
  press_any_key();
  std::_Exit(255);
}

void terminate_exit(int signal) {
  run_shutdown_hook();
  // SIGTERM (15) gives 143, which exit_status_meaning() words as "ended by signal 15".
  std::_Exit(kSignalBase + signal);
}

void break_exit() {
  break_exit(std::string_view());
}

void break_exit(std::string_view line) {
  run_shutdown_hook();
  discard_typed_keys();
  if (!line.empty()) {
    write_console(line);
    write_console("\r\n");
  }
  write_console("*Break*");
  press_any_key();
  std::_Exit(0);
}

}  // namespace dos
