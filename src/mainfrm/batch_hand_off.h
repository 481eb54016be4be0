#pragma once
// Running one command line with the screen handed over to it.

#include "dos/text.h"
#include "forms/runtime.h"

namespace mainfrm {

// Takes the windows off, sets the plain text mode without colour, throws away waiting
// input, runs the command line through the interpreter, throws away what was typed
// meanwhile, sets the colour text mode and puts the windows back. A failure of the run
// escapes with the windows still off, so its message lands on the plain screen.
void run_with_plain_screen(forms::Runtime& runtime, const dos::Text& command_line);

}  // namespace mainfrm
