// The crash tests' build of PKZIP.EXE: the archiver's core with an observer of its write steps,
// set from the environment. QUILLET_PKZIP_KILL_AFTER_STEP holds a step's number, after which
// the run ends itself with SIGKILL, as a crash would; QUILLET_PKZIP_INTERRUPT_AFTER_STEP sends
// SIGINT there instead, as a Ctrl+C would, and QUILLET_PKZIP_STOP_AFTER_STEP stops the run
// (SIGSTOP) until it is continued, so that a test can change the folder at that moment.
// QUILLET_PKZIP_NAMED_TEMP makes the whole route write its copy as a named file, as on a file
// system without O_TMPFILE, QUILLET_PKZIP_UNDO_FILES writes every undo record as a file beside
// the archive, as on a file system without extended attributes, and QUILLET_PKZIP_LOCK_WAIT_S
// sets how long a run waits for a held lock. QUILLET_PKZIP_COPY_RANGES makes the whole route copy
// by copy_file_range on any file system.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

#include "tools/pkzip/prepared_run.h"
#include "tools/pkzip/write_steps.h"

namespace {

int number_of(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return 0;
  try {
    return std::stoi(value);
  } catch (const std::exception&) {
    return 0;
  }
}

class EnvironmentObserver final : public pkzip::WriteObserver {
 public:
  void step_done(pkzip::WriteStep step) override {
    const int number = static_cast<int>(step);
    if (number == kill_after_) std::raise(SIGKILL);
    if (number == interrupt_after_) std::raise(SIGINT);
    if (number == stop_after_) std::raise(SIGSTOP);
  }
  bool named_copies_only() override { return named_; }
  bool undo_attributes() override { return !undo_files_; }
  bool copy_ranges(bool standard) override { return standard || ranges_; }
  unsigned lock_wait_s(unsigned standard_s) override {
    return lock_wait_s_ > 0 ? static_cast<unsigned>(lock_wait_s_) : standard_s;
  }

 private:
  int kill_after_ = number_of("QUILLET_PKZIP_KILL_AFTER_STEP");
  int interrupt_after_ = number_of("QUILLET_PKZIP_INTERRUPT_AFTER_STEP");
  int stop_after_ = number_of("QUILLET_PKZIP_STOP_AFTER_STEP");
  bool named_ = std::getenv("QUILLET_PKZIP_NAMED_TEMP") != nullptr;
  bool undo_files_ = std::getenv("QUILLET_PKZIP_UNDO_FILES") != nullptr;
  int lock_wait_s_ = number_of("QUILLET_PKZIP_LOCK_WAIT_S");
  bool ranges_ = std::getenv("QUILLET_PKZIP_COPY_RANGES") != nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  static EnvironmentObserver observer;
  pkzip::install_observer(observer);
  return pkzip::run_archiver(argc, argv);
}
