#include "tools/pkzip/removal_on_signal.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstddef>

#include "tools/pkzip/write_steps.h"

namespace pkzip {

namespace {

// The handler reads these; they change only while the ending signals are held.
std::array<char, PATH_MAX> removed_path{};
volatile sig_atomic_t armed = 0;
std::array<struct sigaction, kEndingSignals.size()> saved_actions{};
std::array<bool, kEndingSignals.size()> handled{};

void on_ending_signal(int signal) {
  if (armed != 0) unlink(removed_path.data());
  armed = 0;
  // What the signal did before, done now: raised again, it takes effect once this returns.
  for (std::size_t at = 0; at < kEndingSignals.size(); ++at) {
    if (kEndingSignals[at] == signal) sigaction(signal, &saved_actions[at], nullptr);
  }
  raise(signal);
}

}  // namespace

void remove_on_signal(const std::string& path) {
  if (path.size() >= removed_path.size()) return;
  const TerminationHeld held;
  path.copy(removed_path.data(), path.size());
  removed_path[path.size()] = '\0';
  if (armed == 0) {
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
    for (std::size_t at = 0; at < kEndingSignals.size(); ++at) {
      // A signal the run was started to ignore stays ignored.
      sigaction(kEndingSignals[at], nullptr, &saved_actions[at]);
      handled[at] = saved_actions[at].sa_handler != SIG_IGN;
      if (handled[at]) sigaction(kEndingSignals[at], &action, nullptr);
    }
  }
  armed = 1;
}

void release_on_signal() {
  const TerminationHeld held;
  if (armed == 0) return;
  armed = 0;
  for (std::size_t at = 0; at < kEndingSignals.size(); ++at) {
    if (handled[at]) sigaction(kEndingSignals[at], &saved_actions[at], nullptr);
  }
}

}  // namespace pkzip
