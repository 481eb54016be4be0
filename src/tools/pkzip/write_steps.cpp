#include "tools/pkzip/write_steps.h"

#include <csignal>
#include <cstdlib>
#include <string>

namespace pkzip {

namespace {

constexpr const char* kKillAfterStepVariable = "QUILLET_PKZIP_KILL_AFTER_STEP";

int kill_after_step() {
  static const int step = [] {
    const char* value = std::getenv(kKillAfterStepVariable);
    if (value == nullptr) return 0;
    try {
      return std::stoi(value);
    } catch (const std::exception&) {
      return 0;
    }
  }();
  return step;
}

}  // namespace

void step_done(WriteStep step) {
  if (static_cast<int>(step) == kill_after_step()) std::raise(SIGKILL);
}

}  // namespace pkzip
