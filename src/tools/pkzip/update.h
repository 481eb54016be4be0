#pragma once
// One run of the archiver: puts the named files into the archive, adding those it lacks
// and replacing held copies as the mode asks, and writes the archive back atomically.

#include <functional>
#include <optional>
#include <string_view>

#include "tools/pkzip/arguments.h"
#include "tools/pkzip/failure.h"

namespace pkzip {

// report receives each line the run prints.
std::optional<Failure> run_update(const Request& request,
                                  const std::function<void(std::string_view)>& report);

}  // namespace pkzip
