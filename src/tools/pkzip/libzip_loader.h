#pragma once
// libzip is loaded only when a run needs it (the rewriting update), so that the in-place
// update starts without it and the libraries it pulls in. The libzip functions this program
// calls are defined here and forward to the loaded library.

#include <string>

namespace pkzip {

// Loads libzip once; false with the loader's reason when it cannot be loaded or lacks a
// function this program calls.
bool load_libzip(std::string& reason);

}  // namespace pkzip
