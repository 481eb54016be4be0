#pragma once
// The number of the run-time error an action raises, for checks of the DOS layer and the
// handlers.

#include <functional>

#include "dos/error.h"

namespace dos::testing {

// The number of a run-time error raised by f, 0 when none is raised.
inline int error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& error) {
    return error.number();
  }
  return 0;
}

}  // namespace dos::testing
