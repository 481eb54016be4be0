#include "tools/pkzip/write_steps.h"

#include <csignal>
#include <cstdlib>
#include <string>

namespace pkzip {

#ifdef QUILLET_PKZIP_TEST_HOOKS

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

#else

void step_done(WriteStep /*step*/) {}

#endif

TerminationHeld::TerminationHeld() {
  sigset_t held{};
  sigemptyset(&held);
  for (const int signal : kEndingSignals) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

TerminationHeld::~TerminationHeld() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace pkzip
