#pragma once
// The folder a file of the archiver's lies in, and flushing that folder so that a name made
// or changed in it lasts through a crash.

#include <filesystem>

#include "tools/pkzip/result.h"

namespace pkzip {

// The folder of path: its parent, or "." for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& path);

// Flushes the folder that holds path; the error when it cannot be opened or flushed.
Status sync_folder_of(const std::filesystem::path& path);

}  // namespace pkzip
