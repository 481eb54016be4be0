#pragma once
// Finding the program a command names, by the DOS rules: the name as given, then with .COM,
// then with .EXE when it has no extension; in the current directory, then in the Z: folder.
// A name with a drive or a folder is looked for there only. A program is found only where
// the host spells its name in capitals or in small letters (PKZIP.EXE, pkzip.exe), never by
// reading the folder: another spelling, or a generated name with "~", is not run.
//
// Outside drive Z: a program is run only when no other user can have put it there or
// changed it: the file (and a link that leads to it) belongs to the running user or to
// root, neither its group nor others may write it, and others may not write its folder
// (nor the folder a link leads into), unless that folder is sticky and the file is the
// user's. A program that fails the rule is passed over with one line on standard output
// that names it and says why, and the search goes on. A #! script is held to the same
// rule, as it is the file that runs.

#include <filesystem>
#include <optional>

#include "dos/machine.h"
#include "dos/text.h"

namespace command {

std::optional<std::filesystem::path> find_program(const dos::Text& name, const dos::Machine& on);

}  // namespace command
