#pragma once
// A folder held open for the length of a batch: the batch writes into the folder it checked,
// and before each archive it asks whether the folder's path still leads there, so that a
// folder renamed or swapped for a link meanwhile stops the batch instead of redirecting it.

#include <sys/types.h>

#include <optional>

#include "dos/files.h"
#include "dos/host_walk.h"
#include "dos/machine.h"
#include "dos/text.h"

namespace dos {

class PinnedFolder {
 public:
  // The folder of a directory as the batch has it ("C:\ARC\", "D:", or empty for the
  // current one), walked by the link rule. Raises what the path mapping raises.
  explicit PinnedFolder(const Text& directory, const Machine& on = machine());

  // Whether the directory's path still leads to the folder held open.
  bool unchanged() const;

  // The folder held open, and its full DOS path ("C:\ARC\").
  const HostFd& folder() const { return place_.folder; }
  const Text& full_directory() const { return full_directory_; }

  // Makes bytes the whole content of the DOS name's file in the folder held open, under the
  // rules of File::create_unlinked: written over the old bytes, then cut after them. A file
  // rewritten so keeps its blocks; cut to nothing first, its blocks are freed, and the cut
  // waits on the file system's journal (milliseconds, once the archiver has flushed).
  void rewrite(const Text& name, const Text& bytes) const;

  // file_identity and refused_by_trust (files.h) of a name of the directory, looked up in
  // the folder held open rather than by a walk from the drive's root: once unchanged() has
  // said that the path still leads there, this is the file the path names. A name that
  // leads out of the directory is looked up by its path.
  std::optional<FileIdentity> file_identity(const Text& name) const;
  bool refused_by_trust(const Text& name) const;

 private:
  // The folder held open, as a place of its own whose name is the host name of name.
  HostPlace place_of(const Text& name) const;
  // The place of a bare name of the directory in the folder held open, a link at its end
  // followed by the link rule; nothing for a name that leads out of it.
  std::optional<HostPlace> file_place(const Text& name) const;

  const Machine& on_;
  Text full_directory_;
  HostPlace place_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace dos
