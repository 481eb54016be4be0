#pragma once
// Finding the program a command names, by the DOS rules: the name as given, then with .COM,
// then with .EXE when it has no extension; in the current directory, then in the Z: folder.
// A name with a drive or a folder is looked for there only.

#include <filesystem>
#include <optional>

#include "dos/machine.h"
#include "dos/text.h"

namespace command {

std::optional<std::filesystem::path> find_program(const dos::Text& name, const dos::Machine& on);

}  // namespace command
