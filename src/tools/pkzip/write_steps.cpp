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
  static const int stop_after = step_of("QUILLET_PKZIP_STOP_AFTER_STEP");
  if (static_cast<int>(step) == kill_after) std::raise(SIGKILL);
  if (static_cast<int>(step) == interrupt_after) std::raise(SIGINT);
  if (static_cast<int>(step) == stop_after) std::raise(SIGSTOP);
}

bool named_temp_forced() {
  return std::getenv("QUILLET_PKZIP_NAMED_TEMP") != nullptr;
}

unsigned lock_wait_s(unsigned standard_s) {
  const int wait_s = step_of("QUILLET_PKZIP_LOCK_WAIT_S");
  return wait_s > 0 ? static_cast<unsigned>(wait_s) : standard_s;
}

#else

void step_done(WriteStep /*step*/) {}

bool named_temp_forced() {
  return false;
}

unsigned lock_wait_s(unsigned standard_s) {
  return standard_s;
}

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
