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

namespace pkzip {

enum class TargetRefusal {
  kDangling,    // a link to a file that does not exist: it is not replaced by a new archive
  kUnsafeLink,  // a link the rule above does not follow
  kLoop,        // links that lead on too long
};

// The host path of the archive itself, which need not exist yet; or why it is refused.
std::variant<std::filesystem::path, TargetRefusal> archive_target(
    const std::filesystem::path& host);

// The message of a refusal, for the archive's DOS path.
const char* refusal_text(TargetRefusal refusal);

}  // namespace pkzip
