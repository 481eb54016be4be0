#pragma once
// Signals that the terminal backend turns into input events (SIGINT, SIGTERM, SIGHUP,
// SIGWINCH). Each handler only writes the signal's number into a pipe, so a blocking wait on
// the terminal and the pipe wakes up; the event loop reads the numbers back in order.

namespace forms::signal_pipe {

// Creates the pipe (once) and installs the handlers, remembering the dispositions they
// replace. Calling it again while installed does nothing.
void install();
// Puts the remembered dispositions back. The pipe stays open; numbers still in it are kept.
void restore();
bool installed();
// The end to wait on for readability.
int read_fd();
// The next signal number caught and not yet taken, 0 when there is none. Never blocks.
int take();

}  // namespace forms::signal_pipe
