#pragma once
// The file an archive's host path leads to. A symbolic link is followed, link by link, only
// where the kernel's protected-symlinks rule would follow it: in a sticky folder that others
// may write, only a link owned by the running user or by the folder's owner. The answer is
// the archiver's own, the same whether fs.protected_symlinks is set or not, and the file
// found is then opened without following a link again.
//
// Only the links of the archive's own name are judged so; the folders on the way to it are
// taken as the DOS layer takes them.

#include <filesystem>
#include <variant>

#include "tools/pkzip/messages.h"

namespace pkzip {

// The host path of the archive itself, which need not exist yet; or why it is refused, as a
// clause after the archive's name: kLinkDangling for a link to a file that does not exist (it
// is not replaced by a new archive), kLinkUnsafe for a link the rule above does not follow,
// kLinkLoop for links that lead on too long.
std::variant<std::filesystem::path, Message> archive_target(const std::filesystem::path& host);

}  // namespace pkzip
