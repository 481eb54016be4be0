#pragma once
// COMMAND.COM as a service of the program that started it: "COMMAND.COM /SERVE" with a local
// packet socket at file number 3 runs requests (dos/interpreter_service_message.h), each in a
// copy of itself made ahead, while the run before it still runs: the copy maps its pages and
// waits for the request itself, takes its working directory, open files, argv and environment,
// starts again as COMMAND.COM would from main, and ends as it would; the service answers how it
// ended as soon as the copy tells it, its output out, while it still goes away (or, for a run
// that an exec replaced or a signal ended, once it has ended). Nothing of a run exists before its
// copy is made, and the service holds no file but its socket, so a copy starts as a fresh
// COMMAND.COM does, without the cost of loading one. The service ends when the other end closes the
// socket.

#include "dos/interpreter_service_message.h"

namespace command {

using dos::kServiceSocket;

// Whether this process was started as a service: argv is {program, "/SERVE"} and file
// number 3 is a local packet socket.
bool started_as_service(int argc, char** argv);

// Serves until the socket is closed; each run's status is that of run(argc, argv) in its
// copy, or the signal that ended the copy.
int serve(int (*run)(int argc, char** argv));

}  // namespace command
