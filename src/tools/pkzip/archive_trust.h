#pragma once
// What the archiver checks of the archive it has locked before it reads or changes it, so
// that only the file the user meant, and one of the user's own, is acted on:
//  - the file the batch listed: when the environment holds QUILLET_LISTED_ARCHIVE=<device>:
//    <inode> (dos/listed_archive.h), the archive must be that very file; a file that has
//    taken its name since (a case twin planted beside it, a folder swapped for another),
//    or a missing archive, is refused and left alone;
//  - the owner: in a folder that others may write, sticky or not, an archive of another
//    user's is refused;
//  - the read-only mark: what DOS shows as read-only is not changed, on either route.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tools/pkzip/failure.h"

namespace pkzip {

// fd is the locked archive (-1 when there is none), status its status.
Result<void, Failure> archive_trust(int fd, const struct stat& status,
                                    const std::filesystem::path& target,
                                    const std::string& archive_dos);

}  // namespace pkzip
