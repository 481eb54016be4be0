// A small program on the terminal backend for the end-to-end tests: it shows text, colours
// and control-character glyphs, writes a description of every event it gets on row 4 and
// counts them on row 5; rows 8 to 19 keep the last twelve, the newest at the bottom.
// q ends it; l hands the terminal back until a line is typed.
#include <unistd.h>

#include <array>
#include <deque>
#include <string>

#include "forms/terminal/terminal_backend.h"

namespace {

constexpr int kHistoryTop = 8;
constexpr int kHistoryRows = 12;

// Indexed by the numeric value of forms::Key, so the order here has to follow that enumeration. A
// key added or moved there needs the same change here.
constexpr std::array<const char*, 18> kKeyNames = {
    "char", "alt", "tab",  "backtab", "enter", "esc",  "backspace", "delete",   "insert",
    "home", "end", "left", "right",   "up",    "down", "pageup",    "pagedown", "function"};
// Indexed by the mouse action's value in the same way.
constexpr std::array<const char*, 5> kMouseNames = {"press", "release", "move", "wheelup",
                                                    "wheeldown"};

// Gives the line a test looks for on the screen. A typed "a" reads "key char 97", and a single
// press at row 3, column 5 reads "mouse press 3,5 x1".
std::string describe(const forms::InputEvent& event) {
  using Kind = forms::InputEvent::Kind;
  switch (event.kind) {
    case Kind::kKey: {
      std::string text = std::string("key ") + kKeyNames[static_cast<int>(event.key.key)];
      if (event.key.ch != 0) text += " " + std::to_string(event.key.ch);
      return text;
    }
    case Kind::kMouse:
      return std::string("mouse ") + kMouseNames[static_cast<int>(event.mouse.action)] + " " +
             std::to_string(event.mouse.row) + "," + std::to_string(event.mouse.column) + " x" +
             std::to_string(event.mouse.clicks);
    case Kind::kResize:
      return "resize";
    case Kind::kBreak:
      return "break " + std::to_string(event.signal);
    case Kind::kTerminate:
      return "terminate " + std::to_string(event.signal);
    case Kind::kPaste: {
      std::string text = "paste";
      // The cast keeps bytes from 128 up positive where char is signed: C3 is written as 195, not
      // -61.
      for (const char byte : event.paste)
        text += " " + std::to_string(static_cast<unsigned char>(byte));
      return text;
    }
  }
  return "?";
}

forms::CellScreen initial_screen() {
  forms::CellScreen screen;
  screen.clear(7, 0);
  screen.put_text(0, 0, "Backend demo", 15, 1);
  // The length of 8 is needed because the text starts with a NUL; without it the string would be
  // empty.
  screen.put_text(1, 0, std::string("\x00\x1b\x07\x01\xdb\xb3\xc9\xe1", 8), 14, 4);
  // Each colour is paired with 15 minus itself, so 0 meets 15 and 7 meets 8. The two are never
  // equal.
  for (int colour = 0; colour < 16; ++colour) {
    screen.at(2, colour) = {'X', static_cast<unsigned char>(colour),
                            static_cast<unsigned char>(15 - colour)};
  }
  screen.at(24, 79) = {'#', 0, 7};
  screen.caret = {6, 10, true};
  return screen;
}

// Reads one byte at a time so that nothing after the newline is taken. End of input or a failed
// read also ends the wait.
void wait_for_line() {
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
  }
}

}  // namespace

int main() {
  auto backend = forms::make_terminal_backend();
  forms::CellScreen screen = initial_screen();
  int count = 0;
  std::deque<std::string> history;
  backend->present(screen);
  for (;;) {
    const forms::InputEvent event = backend->next_event();
    // The exit code carries the signal, so signal 15 ends the program with 25. The backend is shut
    // down first, as it is for q.
    if (event.kind == forms::InputEvent::Kind::kTerminate) {
      backend->shutdown();
      return 10 + event.signal;
    }
    // q returns before it is recorded, whereas l and b go on to be described and counted like any
    // other event.
    if (event.kind == forms::InputEvent::Kind::kKey && event.key.key == forms::Key::kChar) {
      if (event.key.ch == 'q') {
        backend->shutdown();
        return 0;
      }
      if (event.key.ch == 'l') {
        backend->leave_screen();
        backend->clear_plain_screen();
        // Left as a careless program leaves the terminal: colours set, a scroll region.
        const std::string prompt = "plain screen: type a line\r\n\x1b[31;44m\x1b[3;9r";
        (void)!::write(STDOUT_FILENO, prompt.data(), prompt.size());
        wait_for_line();
        // Drops input still pending from the plain screen before the backend takes over again, so
        // that it does not arrive as events.
        backend->discard_input();
        backend->enter_screen();
      }
      if (event.key.ch == 'b') backend->bell();
    }
    history.push_back(describe(event));
    if (history.size() > static_cast<std::size_t>(kHistoryRows)) history.pop_front();
    // Blanks rows 4 and 5 first; otherwise a shorter text would leave the end of a longer one
    // behind it.
    screen.fill(4, 0, 2, forms::kScreenColumns, forms::Cell{});
    screen.put_text(4, 0, "last: " + history.back(), 7, 0);
    // The count runs on past the twelve lines kept, so a test can tell a new event from a repeat
    // of the same text.
    screen.put_text(5, 0, "count: " + std::to_string(++count), 7, 0);
    screen.fill(kHistoryTop, 0, kHistoryRows, forms::kScreenColumns, forms::Cell{});
    for (std::size_t i = 0; i < history.size(); ++i) {
      screen.put_text(kHistoryTop + static_cast<int>(i), 0, history[i], 7, 0);
    }
    backend->present(screen);
  }
}
