#pragma once
// What the batch benchmarks share besides the zip loop: a fresh copy of a cached folder for
// each run, and the end of a benchmark whose program went wrong.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "harness/pty_session.h"

namespace bench {

// Copies the folder from into work afresh, and flushes the copies, so that their dirty pages
// are not charged to the first flush that follows.
inline std::filesystem::path fresh_copy(const std::filesystem::path& from,
                                        const std::filesystem::path& work) {
  std::filesystem::remove_all(work);
  std::filesystem::copy(from, work);
  ::sync();
  return work;
}

// Ends the benchmark, with the program's screen.
[[noreturn]] inline void fail(const e2e::PtySession& session, const char* what) {
  std::fprintf(stderr, "program: %s\n%s\n", what, session.screen_text().c_str());
  std::exit(1);
}

}  // namespace bench
