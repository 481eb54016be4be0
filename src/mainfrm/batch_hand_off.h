#pragma once
// Running one command line with the screen handed over to it.

#include <string>
#include <vector>

#include "dos/command.h"
#include "dos/text.h"
#include "forms/runtime.h"

namespace mainfrm {

// Takes the windows off, sets the plain text mode without colour, throws away waiting
// input, runs the command line through the interpreter, throws away what was typed
// meanwhile, sets the colour text mode and puts the windows back. A run that a break
// interrupted leaves the windows off, so that what the batch writes before it ends lands
// on the plain screen; so does a failure of the run, which escapes with its message.
// The interpreter gets environment.
dos::CommandRun run_with_plain_screen(forms::Runtime& runtime, const dos::Text& command_line,
                                      const std::vector<std::string>& environment);

}  // namespace mainfrm
