#pragma once
// The DOS spelling of a directory as it was typed, for command lines: every part that names a
// folder by its host name (names.h, names as users type them) is replaced by that folder's
// DOS name, and every other character stays as typed. "C:\HOME\ME\My Archives 2024\" gives
// "C:\HOME\ME\MYARCH~1\"; a drive-relative "D:" or a relative "Sub Dir\" stays relative.

#include "dos/machine.h"
#include "dos/text.h"

namespace dos {

// A part that names nothing stays as typed (the folder's absence is for the caller to
// report); nothing is raised.
Text dos_spelling(const Text& directory, const Machine& on = machine());

}  // namespace dos
