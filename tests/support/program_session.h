#pragma once
// Steps of the tests that drive the real program in a pseudo-terminal: whether its main
// window is on the screen, and Quit with the checks of a clean end.

#include "harness/pty_session.h"

namespace test_support {

// The main window's title row shows its caption.
bool main_window_shown(const e2e::PtySession& session);

// Quits by Alt+Q: the program ends with status 0 and leaves the terminal sane.
void quit(e2e::PtySession& session);

}  // namespace test_support
