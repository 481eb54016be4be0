#pragma once
// While the whole route's copy has a name beside the archive, a signal that ends the run (Ctrl+C,
// SIGTERM, a closed terminal, SIGQUIT) removes that name first, so that an interrupted
// rewrite leaves the folder as it found it. Only a SIGKILL, which nothing can catch, leaves
// the copy; the next run on the archive removes it (partial_copies.h).
//
// One name at a time, for the one copy a run makes. The handlers are in place only while
// a name is held; what the signals did before comes back with release().

#include <string>

namespace pkzip {

// From now on an ending signal removes path, then ends the run as the signal would have.
void remove_on_signal(const std::string& path);

// The name is gone or no longer the copy's (renamed into place): signals end the run as
// before.
void release_on_signal();

}  // namespace pkzip
