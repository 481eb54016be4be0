#pragma once
// Whether a program outside drive Z: may be run: no other user can have put it there or
// changed it. The file (and a link that leads to it) belongs to the running user or to root,
// neither its group nor others may write it, and others may not write its folder (nor the
// folder a link leads into), unless that folder is sticky and the file is the user's.
// COMMAND.COM holds the programs it finds to it, and the batch the interpreter COMSPEC names.

#include <filesystem>
#include <string>
#include <string_view>

namespace dos {

enum class ProgramTrust {
  kSafe,
  kGone,  // it vanished between the look-up and the check: as if it had not been found
  kForeignOwner,
  kWritableByOthers,
  kWritableByGroup,
  kFolderWritableByOthers,
  kSharedFolderNotYours,
  kLinksIntoOpenFolder,
};

ProgramTrust program_trust(const std::filesystem::path& folder, const std::string& host_name);

// Why a program is not run, as a clause: "it belongs to another user"; empty for kSafe and
// kGone.
std::string_view distrust_reason(ProgramTrust trust);

// Whether the host file is a program the host can start: a plain file the user may run
// that begins as a program does (an ELF header, or "#!").
bool is_program(const std::filesystem::path& path);

}  // namespace dos
