#pragma once
// The steps in which an update changes the disk, in order: those of an update in place,
// then those of a rewrite. Each is passed to step_done once it has completed.
//
// Test hooks, only in the archiver's test build (compiled with QUILLET_PKZIP_TEST_HOOKS):
// when the environment variable QUILLET_PKZIP_KILL_AFTER_STEP holds a step's number, the
// archiver ends itself with SIGKILL right after that step, as a crash would;
// QUILLET_PKZIP_INTERRUPT_AFTER_STEP sends it SIGINT there instead, as a Ctrl+C would, and
// QUILLET_PKZIP_STOP_AFTER_STEP stops it (SIGSTOP) until it is continued, so that a test can
// change the folder at that moment. QUILLET_PKZIP_NAMED_TEMP makes the rewriting update write
// its copy as a named file, as on a file system without O_TMPFILE, and QUILLET_PKZIP_LOCK_WAIT_S
// sets how long a run waits for a held lock. Nothing else reads the
// variables, and the product never does.

#include <array>
#include <csignal>

namespace pkzip {

// The signals that end a run when they are not caught.
inline constexpr std::array<int, 4> kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

enum class WriteStep {
  kUndoFirstHalf = 1,  // the first half of the undo record is written
  kUndoComplete,       // the rest of it
  kUndoSynced,         // the undo record and its folder are flushed
  kTailFirstHalf,      // the first half of the new tail is written into the archive
  kTailComplete,       // the rest of it
  kArchiveCut,         // the archive is cut to its new length
  kArchiveSynced,      // the archive is flushed
  kUndoRemoved,        // the undo record is removed
  // The rewriting update's own steps:
  kCopyFlushed,  // the new copy is complete and flushed, and has no name yet
  kCopyNamed,    // the copy has its name beside the archive, just before the rename
};

void step_done(WriteStep step);

// True when the copy of a rewrite must be a named file from the start (a test hook).
bool named_temp_forced();

// How long a run waits for another holder of the archive's lock: standard_s, or the test
// hook's figure.
unsigned lock_wait_s(unsigned standard_s);

// Holds back the ending signals for as long as it lives, so that the steps above run to their
// end; a signal that arrived meanwhile takes effect when it is destroyed.
class TerminationHeld {
 public:
  TerminationHeld();
  ~TerminationHeld();
  TerminationHeld(const TerminationHeld&) = delete;
  TerminationHeld& operator=(const TerminationHeld&) = delete;

 private:
  sigset_t saved_{};
};

}  // namespace pkzip
