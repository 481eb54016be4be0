/*
 * Keeps the process's one observer in a function's statics, and holds signals back through the
 * signal mask.
 */
#include "tools/pkzip/write_steps.h"

#include <csignal>

namespace pkzip {

namespace {

// A null replacement only reads the current observer; the pointer is kept without ownership.
WriteObserver& installed(WriteObserver* replacement) {
  static WriteObserver none;
  static WriteObserver* current = &none;
  if (replacement != nullptr) current = replacement;
  return *current;
}

}  // namespace

void install_observer(WriteObserver& replacement) {
  installed(&replacement);
}

WriteObserver& observer() {
  return installed(nullptr);
}

TerminationHeld::TerminationHeld() {
  sigset_t held{};
  sigemptyset(&held);
  for (const int signal : kEndingSignals) sigaddset(&held, signal);
  // Saving the former mask keeps signals that were already blocked so afterwards.
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

TerminationHeld::~TerminationHeld() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace pkzip
