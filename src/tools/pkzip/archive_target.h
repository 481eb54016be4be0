#pragma once
// The file an archive's host path leads to. The folders on the way were walked by the DOS
// layer's link rule (dos/host_walk.h); a symbolic link in the archive's own name is followed,
// link by link, by the same rule: only a link of the running user's, root's or the folder
// owner's, or one in a folder nobody but its owner may write. The answer is the archiver's
// own, the same whatever the kernel's protected-link settings are, and the file found is
// then opened without following a link again.

#include <filesystem>
#include <string>

#include "tools/pkzip/failure.h"

namespace pkzip {

// The host path of the archive itself, which need not exist yet; or its refusal, naming
// archive_dos: a link to a file that does not exist (it is not replaced by a new archive),
// a link the rule above does not follow (with its owner), links that lead on too long.
Result<std::filesystem::path, Failure> archive_target(const std::filesystem::path& host,
                                                      const std::string& archive_dos);

}  // namespace pkzip
