#pragma once
// The terminal backend: the cell screen on a real terminal through ncursesw.
//
// Signals: the backend catches SIGINT (a break request), SIGTERM and SIGHUP (leave at once,
// the signal number in InputEvent::signal) and SIGWINCH (the terminal changed size). The
// handlers only write the number into a close-on-exec pipe that next_event waits on beside
// the keyboard, so they never touch curses. Code that runs a child program while the
// windows are off the screen does what a shell does: saves the current SIGINT and SIGQUIT
// actions and sets them to SIG_IGN while it waits, starts the child with the default action
// for every signal and an empty signal mask, and puts the saved actions back afterwards;
// nothing else is needed from the backend. SIGTERM, SIGHUP and SIGWINCH that arrive while
// the child runs stay in the pipe and come out as events once the loop reads again.

#include <memory>

#include "forms/backend.h"

namespace forms {

// Takes the terminal over (curses mode, mouse reporting, bracketed paste, signal handling
// for SIGINT, SIGTERM, SIGHUP and SIGWINCH). shutdown() or the destructor gives it back,
// and so does a normal exit() of the program while the backend still holds the terminal;
// leave_screen() hands it back for a while, mouse reporting and bracketed paste off.
// The keyboard's bytes are decoded by the program (InputDecoder), not by curses. Glyphs go
// out in UTF-8 where the locale's characters are UTF-8, else as ASCII and the terminal's
// line-drawing set (narrow_glyphs.h).
// The windows are drawn on a terminal of 80 by 24 or larger; a smaller one shows a notice
// instead, and what is typed meanwhile is dropped (Ctrl+C still breaks).
// Throws std::runtime_error, with the reason in a few words and before anything is drawn,
// when standard input or output is not a terminal, when TERM is unset or names a type
// without a terminfo entry, or one that cannot place the cursor (such as dumb).
std::unique_ptr<Backend> make_terminal_backend();

}  // namespace forms
