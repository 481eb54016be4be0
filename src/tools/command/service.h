#pragma once
// COMMAND.COM as a service of the program that started it: "COMMAND.COM /SERVE" with a local
// packet socket at file number 3 waits for requests (dos/interpreter_service_message.h) and
// runs each in a copy of itself made for it: a process that takes the request's working
// directory, open files, argv and environment, starts again as COMMAND.COM would from
// main, and ends as it would. Nothing of the run exists before the copy is made, and the
// service itself holds no file but its socket, so a copy starts as a fresh COMMAND.COM does,
// without the cost of loading one. The service ends when the other end closes the socket.

namespace command {

inline constexpr int kServiceSocket = 3;

// Whether this process was started as a service: argv is {program, "/SERVE"} and file
// number 3 is a local packet socket.
bool started_as_service(int argc, char** argv);

// Serves until the socket is closed; each run's status is that of run(argc, argv) in its
// copy, or the signal that ended the copy.
int serve(int (*run)(int argc, char** argv));

}  // namespace command
