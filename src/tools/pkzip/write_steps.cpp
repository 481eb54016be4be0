#include "tools/pkzip/write_steps.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <string>

#include "tools/pkzip/hand_over.h"

namespace pkzip {

namespace {

int step_of(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return 0;
  try {
    return std::stoi(value);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

void step_done(WriteStep step) {
  static const int kill_after = step_of("QUILLET_PKZIP_KILL_AFTER_STEP");
  static const int interrupt_after = step_of("QUILLET_PKZIP_INTERRUPT_AFTER_STEP");
  if (static_cast<int>(step) == kill_after) std::raise(SIGKILL);
  if (static_cast<int>(step) == interrupt_after) std::raise(SIGINT);
}

namespace {

constexpr std::array<int, 4> kHeldSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

TerminationHeld::TerminationHeld() {
  sigset_t held{};
  sigemptyset(&held);
  for (const int signal : kHeldSignals) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

TerminationHeld::~TerminationHeld() {
  // A signal that arrived meanwhile ends the run now: the lines held back are printed first.
  sigset_t pending{};
  sigpending(&pending);
  for (const int signal : kHeldSignals) {
    if (sigismember(&pending, signal) == 1) {
      keep_printed_lines();
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace pkzip
