#pragma once
// The start module QUILLET: the one piece of code that runs at start.

#include "forms/runtime.h"

namespace app {

// Registers the forms, loads the main window and shows it. Closing the main window
// through its control box ends the program, also while the location picker is open.
void start(forms::Runtime& runtime);

}  // namespace app
