#include "forms/terminal/terminal_backend.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forms/codepage.h"
#include "forms/terminal/input_decoder.h"
#include "forms/terminal/narrow_glyphs.h"
#include "forms/terminal/palette.h"
#include "forms/terminal/screen_repaint.h"
#include "forms/terminal/signal_pipe.h"
#include "forms/terminal/size_notice.h"
#include "forms/terminal/terminal_check.h"

namespace forms {

namespace {

// The smallest terminal the windows are drawn on: the screen's 80 columns and its first
// 24 rows (forms that would pass row 23 are drawn higher).
constexpr int kSmallestRows = kScreenRows - 1;
// Reports of presses, releases and motion while a button is down (for dragging), in the SGR
// encoding, and pastes between markers; the decoder reads both.
constexpr std::string_view kTerminalModesOn = "\x1b[?1002h\x1b[?1006h\x1b[?2004h";
constexpr std::string_view kTerminalModesOff = "\x1b[?2004l\x1b[?1006l\x1b[?1002l";
constexpr std::string_view kClearAndHome = "\x1b[H\x1b[2J";

void write_terminal(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Takes the user's locale; whether its characters are UTF-8 decides how glyphs go out: as
// UTF-8, or as ASCII and the line-drawing set (narrow_glyphs.h).
bool locale_is_utf8() {
  std::setlocale(LC_ALL, "");
  return std::string_view(nl_langinfo(CODESET)) == "UTF-8";
}

class TerminalBackend;
TerminalBackend* g_active = nullptr;  // restored by the exit handler when still set

void restore_at_exit();

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(const std::vector<KeySpelling>& terminal_keys)
      : utf8_(locale_is_utf8()), decoder_(terminal_keys) {
    // Installed first, so that curses leaves these signals to us.
    signal_pipe::install();
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
      signal_pipe::restore();
      const char* type = std::getenv("TERM");
      throw std::runtime_error("the terminal type " + std::string(type != nullptr ? type : "") +
                               " is not known");
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // the decoder reads whole sequences from the bytes themselves
    typeahead(-1);          // never cut a screen update short because keys are waiting
    palette_.init();
    repaint_.emplace(utf8_);
    doupdate();  // sends what curses has queued first
    modes_on();
    g_active = this;
    static const bool registered = std::atexit(restore_at_exit) == 0;
    (void)registered;
  }

  ~TerminalBackend() override { shutdown(); }

  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void present(const CellScreen& screen) override {
    latest_ = screen;
    draw();
  }

  InputEvent next_event() override {
    retake();  // the terminal is ours again before we wait on it, presented or not
    int empty_reads = 0;
    for (;;) {
      while (!pending_.empty()) {
        InputEvent event = std::move(pending_.front());
        pending_.pop_front();
        if (!dropped_under_notice(event)) return event;
      }
      if (const int number = signal_pipe::take(); number != 0) {
        if (auto event = signal_event(number)) return *event;
        continue;
      }
      std::array<pollfd, 2> fds = {pollfd{STDIN_FILENO, POLLIN, 0},
                                   pollfd{signal_pipe::read_fd(), POLLIN, 0}};
      const int ready = ::poll(fds.data(), fds.size(), poll_timeout_ms());
      if (ready < 0) {
        if (errno == EINTR) continue;  // interrupted by a signal
        return input_ended();          // the keyboard cannot be waited for
      }
      // A sequence cut short ends by the delay only while no byte waits to be read: its
      // tail may be among them.
      if (ready == 0 || fds[0].revents == 0) {
        decoder_.expire(InputDecoder::Clock::now(), pending_);
        continue;
      }
      if (read_input()) {
        empty_reads = 0;
      } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 || ++empty_reads > 1) {
        return input_ended();  // the keyboard is gone
      }
    }
  }

  int visible_rows() const override { return std::min(LINES, kScreenRows); }

  void leave_screen() override {
    if (!on_screen_ || shut_down_) return;
    if (repaint_->usable()) {
      hand_over();
    } else {
      take_down();
    }
  }

  void enter_screen() override {
    if (on_screen_ || shut_down_) return;
    on_screen_ = true;
    retaking_ = true;
    if (handed_over_) {
      take_back();
      return;
    }
    apply_terminal_size();
    // The next update takes the terminal back (modes, alternate screen), which the terminal
    // may clear: it paints the whole screen from the curses window, which still holds what
    // was shown before, with only the cells that changed since put into it. The windows come
    // back in one paint, of the screen that the next present gives.
    clearok(curscr, TRUE);
  }

  void clear_plain_screen() override {
    if (!on_screen_) write_terminal(kClearAndHome);
  }

  // Drops what the terminal holds for us, on the screen or off it, and the decoded keys and
  // mouse actions; signals stay in their pipe.
  void discard_input() override {
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    decoder_.discard_unfinished();
    std::erase_if(pending_, [](const InputEvent& event) {
      return is_typed(event) || (event.kind == InputEvent::Kind::kBreak && event.signal == 0);
    });
  }

  void bell() override {
    if (on_screen_) {
      beep();
    } else {
      write_terminal("\a");
    }
  }

  void shutdown() override {
    if (shut_down_) return;
    shut_down_ = true;
    if (on_screen_) take_down();
    // After endwin, or after a hand-over, which left the terminal as endwin leaves it.
    delscreen(screen_);
    screen_ = nullptr;
    signal_pipe::restore();
    if (g_active == this) g_active = nullptr;
  }

 private:
  // Mouse reports and bracketed paste, switched on after every take-over of the terminal
  // and off before every hand-back.
  void modes_on() { write_terminal(kTerminalModesOn); }

  // After the first update since enter_screen: the cursor is hidden only once that update
  // has switched to the alternate screen (a terminal that keeps the cursor's visibility with
  // the screen it leaves would otherwise show no cursor once the program has ended), and the
  // mouse and paste modes come back on.
  void retake() {
    if (!retaking_) return;
    draw();
    if (!retaking_) return;
    doupdate();  // nothing to draw yet
    retaken(false);
  }

  void retaken(bool cursor_shown) {
    if (!retaking_) return;
    retaking_ = false;
    set_cursor(cursor_shown);
    modes_on();
  }

  void modes_off() { write_terminal(kTerminalModesOff); }

  static bool is_typed(const InputEvent& event) {
    return event.kind == InputEvent::Kind::kKey || event.kind == InputEvent::Kind::kMouse ||
           event.kind == InputEvent::Kind::kPaste;
  }

  // While the notice stands in for the windows, nothing typed reaches controls that nobody
  // can see; Ctrl+C still breaks.
  bool dropped_under_notice(const InputEvent& event) const {
    return on_screen_ && too_small() && is_typed(event);
  }

  // Waits for the rest of a sequence only while one has begun.
  int poll_timeout_ms() const {
    const auto wait = decoder_.wait_time(InputDecoder::Clock::now());
    if (!wait) return -1;
    const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(*wait);
    return static_cast<int>(wait_ms.count());
  }

  static InputEvent input_ended() {
    InputEvent ended;
    ended.kind = InputEvent::Kind::kTerminate;
    return ended;
  }

  // Before the terminal goes to another program: our modes off, the cursor shown.
  void release_terminal() {
    retaking_ = false;
    modes_off();
    curs_set(1);
    cursor_visible_.reset();
  }

  void take_down() {
    release_terminal();
    endwin();
    on_screen_ = false;
  }

  // Leaves the screen to another program with curses still running (screen_repaint.h).
  void hand_over() {
    release_terminal();
    write_terminal(repaint_->leave());
    reset_shell_mode();
    on_screen_ = false;
    handed_over_ = true;
  }

  // Takes the screen back after hand_over: painted from what curses holds, or by curses
  // from nothing when the terminal's size changed meanwhile or the screen was a notice.
  void take_back() {
    handed_over_ = false;
    reset_prog_mode();
    apply_terminal_size();
    if (presented_ && !too_small()) {
      write_terminal(repaint_->enter() + repaint_->paint(*presented_, visible_rows(), palette_));
      return;
    }
    write_terminal(repaint_->enter());
    force_full_redraw();
  }

  void force_full_redraw() {
    presented_.reset();
    clearok(curscr, TRUE);
  }

  bool too_small() const { return LINES < kSmallestRows || COLS < kScreenColumns; }

  void apply_terminal_size() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
      return;
    }
    if (size.ws_row != LINES || size.ws_col != COLS) {
      resizeterm(size.ws_row, size.ws_col);
      presented_.reset();  // the window was cut or grown: it is filled anew
    }
  }

  std::optional<InputEvent> signal_event(int number) {
    InputEvent event;
    event.signal = number;
    switch (number) {
      case SIGINT:
        event.kind = InputEvent::Kind::kBreak;
        return event;
      case SIGTERM:
      case SIGHUP:
        event.kind = InputEvent::Kind::kTerminate;
        return event;
      case SIGWINCH:
        if (on_screen_) {
          apply_terminal_size();
          force_full_redraw();
          draw();
        }
        event.kind = InputEvent::Kind::kResize;
        return event;
      default:
        return std::nullopt;
    }
  }

  // Reads what the keyboard has sent; false when nothing came.
  bool read_input() {
    std::array<char, 4096> buffer{};
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    decoder_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                  InputDecoder::Clock::now(), pending_);
    return got > 0;
  }

  void draw() {
    if (!on_screen_ || !latest_) return;
    if (too_small()) {
      show_notice();
      return;
    }
    const bool full = !presented_.has_value();
    if (full) werase(stdscr);
    const int rows = visible_rows();
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        const Cell& cell = latest_->at(row, column);
        if (full || presented_->at(row, column) != cell) put_cell(row, column, cell);
      }
    }
    const Caret& caret = latest_->caret;
    const bool caret_shown =
        caret.visible && CellScreen::contains(caret.row, caret.column) && caret.row < rows;
    if (caret_shown) wmove(stdscr, caret.row, caret.column);
    if (!retaking_) set_cursor(caret_shown);
    presented_ = latest_;
    wnoutrefresh(stdscr);
    doupdate();
    retaken(caret_shown);
  }

  void put_cell(int row, int column, const Cell& cell) {
    const CursesColours colours = palette_.colours(cell.fg, cell.bg);
    std::array<wchar_t, 2> text = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
    attr_t attributes = colours.attributes;
    if (!utf8_) {
      const NarrowGlyph narrow = narrow_glyph(cell.ch);
      text[0] = static_cast<wchar_t>(narrow.ch);
      if (narrow.line_drawing) attributes |= A_ALTCHARSET;  // curses maps it through acsc
    }
    cchar_t glyph{};
    setcchar(&glyph, text.data(), attributes, colours.pair, nullptr);
    // The bottom-right cell reports an error for the cursor that cannot move on; it is drawn.
    (void)mvwadd_wch(stdscr, row, column, &glyph);
  }

  void show_notice() {
    werase(stdscr);
    const std::vector<std::string> lines = size_notice(COLS, LINES, kScreenColumns, kSmallestRows);
    for (std::size_t row = 0; row < lines.size(); ++row) {
      mvwaddnstr(stdscr, static_cast<int>(row), 0, lines[row].c_str(), COLS);
    }
    if (!retaking_) set_cursor(false);
    presented_.reset();
    wnoutrefresh(stdscr);
    doupdate();
    retaken(false);
  }

  void set_cursor(bool visible) {
    if (cursor_visible_ == visible) return;
    curs_set(visible ? 1 : 0);
    cursor_visible_ = visible;
  }

  bool utf8_ = true;  // the locale's characters are UTF-8
  SCREEN* screen_ = nullptr;
  Palette palette_;
  InputDecoder decoder_;
  std::deque<InputEvent> pending_;
  std::optional<CellScreen> latest_;
  std::optional<CellScreen> presented_;  // what the curses window holds, when it holds a screen
  std::optional<bool> cursor_visible_;
  bool on_screen_ = true;
  bool retaking_ = false;     // entered again, and not yet updated since
  bool handed_over_ = false;  // left by hand_over, not by the end of curses
  std::optional<ScreenRepaint> repaint_;
  bool shut_down_ = false;
};

void restore_at_exit() {
  if (g_active != nullptr) g_active->shutdown();
}

}  // namespace

std::unique_ptr<Backend> make_terminal_backend() {
  return std::make_unique<TerminalBackend>(check_terminal());
}

}  // namespace forms
