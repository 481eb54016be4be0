#pragma once
// The archiver that COMMAND.COM carries: the Z: folder's programs come from one build, so the
// PKZIP.EXE beside the interpreter's own file is the archiver linked into it. A program found
// that is that very file (the same device and inode, whatever name or link led to it) is run
// in this process by a call, which spares a second program start; any other file, PKZIP.EXE
// or not, is started as found.

#include <filesystem>

namespace command {

// True when program is the PKZIP.EXE in the folder of this process's executable.
bool is_bundled_archiver(const std::filesystem::path& program);

}  // namespace command
