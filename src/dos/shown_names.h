#pragma once
// Host names for display only. Every name the program works with is a DOS name; where a
// generated name such as HOLIDA~2.ZIP stands for a long host name, the screen and the
// batch's report say which file it means. These give a host name as a text in the DOS
// character set: each UTF-8 character as its code page 437 byte, "?" for a character the
// code page lacks and for each byte that is not part of a well-formed UTF-8 character.
// Control characters keep their bytes, which the screen draws as glyphs, never raw.

#include <string_view>
#include <vector>

#include "dos/machine.h"
#include "dos/text.h"

namespace dos {

// A host name's bytes in the DOS character set, as above.
Text shown_host_text(std::string_view host_name);

// The host name of the entry that a DOS name in a folder stands for, shown as above; empty
// when the name leads to nothing there or the folder cannot be reached. directory is as a
// file specification gives it ("", "D:", "C:\ARC\"); name is a bare DOS name.
Text shown_host_name(const Text& directory, const Text& name, const Machine& on = machine());

// The same for many names of one folder, from one reading of it: one text per name, in the
// order of names.
std::vector<Text> shown_host_names(const Text& directory, const std::vector<Text>& names,
                                   const Machine& on = machine());

}  // namespace dos
