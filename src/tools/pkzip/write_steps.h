#pragma once
// The steps in which an update changes the disk, in order: those of an update in place,
// then those of a whole rewrite. Each is reported to the run's observer once it has completed.
//
// The observer is an object the program installs before the run: the archiver itself installs
// none, and its steps then go to one that does nothing. The crash tests' build of the archiver
// installs one that ends the run at a step (as a crash, a Ctrl+C or a stop would), writes the
// whole route's copy as a named file from the start (as on a file system without O_TMPFILE),
// writes every undo record as a file (as on a file system without extended attributes), or
// waits less long for a held lock.

#include <array>
#include <csignal>

namespace pkzip {

// The signals that end a run when they are not caught.
inline constexpr std::array<int, 4> kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

enum class WriteStep {
  kUndoFirstHalf = 1,  // the first half of the undo record is written
  kUndoComplete,       // the rest of it
  kUndoSynced,         // the undo record lasts: flushed, with its folder where that is needed
  kTailFirstHalf,      // the first half of the new tail is written into the archive
  kTailComplete,       // the rest of it
  kArchiveSynced,      // the archive is flushed
  kArchiveCut,         // the archive is cut to its new length
  kUndoRemoved,        // the undo record is removed
  // The whole route's own steps:
  kCopyFlushed,   // the new copy is complete and flushed, and has no name yet
  kCopyNamed,     // the copy has its name beside the archive, just before the rename
  kCopyEntries,   // the kept entries are copied into the new copy
  kCopyReplaced,  // the copy is renamed over the archive (or linked in as the new archive)
};

class WriteObserver {
 public:
  virtual ~WriteObserver() = default;
  // Called right after step has completed.
  virtual void step_done(WriteStep /*step*/) {}
  // Whether the whole route's copy must be a named file from the start.
  virtual bool named_copies_only() { return false; }
  // Whether the whole route copies kept entries by copy_file_range: standard tells what the
  // file system offers (archive_copy.h).
  virtual bool copy_ranges(bool standard) { return standard; }
  // Whether an undo record that fits may be the archive's attribute (undo_record.h); where not,
  // every record is a file beside the archive.
  virtual bool undo_attributes() { return true; }
  // How long a run waits for another holder of the archive's lock.
  virtual unsigned lock_wait_s(unsigned standard_s) { return standard_s; }
};

// The observer of this process's runs, until another is installed; it must outlive them.
void install_observer(WriteObserver& observer);
WriteObserver& observer();

inline void step_done(WriteStep step) {
  observer().step_done(step);
}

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
