#pragma once
// A file of a folder held by one batch from before its first write until its end, such as
// FILE_ID.DIZ, which the batch rewrites for each archive. The folder is locked (flock, which
// the file system drops when the process dies), so that a second batch there refuses to
// start. The user's own file of that name is moved aside to a hidden name in the same folder
// and given back, the same file with its bytes, times and mode, when the batch ends; where
// there was none, the working file is removed. A record in the user's state folder
// ($XDG_STATE_HOME/quillet/kept, else ~/.local/state/quillet/kept) names the folder, so that a run
// after a crash gives the file back.

#include <sys/types.h>
#include <string>
#include <vector>

#include "dos/host_walk.h"
#include "dos/text.h"

namespace dos {

class HeldFile {
 public:
  // Locks the folder open at folder (full_directory its DOS path, for messages) and keeps
  // the user's file of the DOS name. busy() when another program holds the lock; nothing is
  // changed then. Raises the host error when the file cannot be moved aside or the working
  // file cannot be made, and a TrustRefusal when the hidden name is another's file; nothing
  // stays changed then either.
  HeldFile(const HostFd& folder, const Text& full_directory, const Text& dos_name);
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

  bool busy() const { return busy_; }

  // Puts the folder's file back as it was and lets go of the lock. Every way the program
  // ends runs it, also a fatal error and Break; it acts once.
  void give_back();

 private:
  HostFd folder_;          // an open of its own, which the lock belongs to
  std::string dos_name_;   // also the working file's host name
  std::string user_name_;  // the host name of the user's file; empty when there was none
  ino_t working_inode_ = 0;
  std::string record_;  // the record's path in the state folder; empty when none was written
  bool busy_ = false;
  bool held_ = false;
};

// The files that batches stopped by a crash or a kill had kept, given back (in folders no
// other batch holds now): one line for each folder, to be shown to the user.
std::vector<std::string> give_back_after_crash();

}  // namespace dos
