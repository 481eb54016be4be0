#pragma once
// The main window's Browse action: opens the location picker beside the main window.

#include "forms/runtime.h"

namespace browse {

void browse_pressed(forms::Runtime& runtime);

}  // namespace browse
