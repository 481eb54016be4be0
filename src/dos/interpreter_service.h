#pragma once
// Runs of this program's own bundled interpreter (Z:\COMMAND.COM in the folder found from the
// program's location, the same file by device and inode) through one copy of it that this
// program starts with the first such run and keeps: "COMMAND.COM /SERVE" makes a fresh process
// of itself for each run, which costs less than loading the interpreter anew. The run is the
// one an exec would give: the same argv and environment, the working directory, the open files
// that an exec would pass on (those not marked close-on-exec) at their numbers, default signal
// dispositions, and this program's process group, so that Ctrl+C on the terminal reaches it.
// Any other interpreter, or a run the service cannot take, starts the usual way.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/interpreter_service_message.h"

namespace dos {

// Whether program is this program's own interpreter, by device and inode.
bool is_bundled_interpreter(const std::filesystem::path& program);

// How a run of program (an interpreter that serves, as the bundled one does) through its
// service ended; nothing when the service could not take it, and nothing ran, or when
// bundled_only and program is not the bundled interpreter. The service is started with the
// first run, and again when program is another file than the one it serves, or it has gone.
std::optional<ServiceReply> run_through_service(const std::filesystem::path& program,
                                                const std::vector<std::string>& argv,
                                                const std::vector<std::string>& environment,
                                                bool bundled_only = false);

}  // namespace dos
