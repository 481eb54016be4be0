#pragma once
// Every way out of the program leaves the display in its normal state: the fatal-error
// and Break paths run the backend's shutdown first, and so does an escaped exception.

#include "forms/backend.h"

namespace forms {

// The backend must outlive the program's run.
void install_process_hooks(Backend& backend);

}  // namespace forms
