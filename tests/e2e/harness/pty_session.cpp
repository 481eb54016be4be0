/*
 * Runs a program on a pseudo-terminal and plays the terminal for it, with libvterm turning its
 * output into a screen that tests can read. Output is taken in only by pump, which the waiting
 * calls and settle drive, so the screen, cursor and mode flags are as old as the last of these
 * calls. Keys and mouse actions mostly go through libvterm, which encodes them and hands the bytes
 * to on_output, and from there write_master sends them to the program. Once wait_exit has
 * collected the process, its status is kept and the destructor no longer kills it.
 */
#include "harness/pty_session.h"

#include "forms/codepage.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// ANSI colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan, white) as
// text-mode palette numbers; the bright half adds 8 in both.
constexpr std::array<int, 8> kAnsiToPalette = {0, 4, 2, 6, 1, 5, 3, 7};

// Maps a libvterm colour to a text-mode number. Index 1, red, gives 4, and its bright form 9 gives
// 4 + 8 = 12. The default is tested first because libvterm marks it with a flag beside an ordinary
// colour value. Indexes from 16 up and RGB colours all become kOtherColour.
int palette_colour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return kDefaultColour;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx >= 16) return kOtherColour;
  const int index = colour.indexed.idx;
  return kAnsiToPalette[static_cast<std::size_t>(index & 7)] + (index & 8);
}

std::string name_of(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// Builds the child's environment from the inherited one, with the fixed entries and the caller's
// own replacing inherited ones of the same name.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  // The fixed entries go first, so a caller's LANG=C comes later and wins.
  std::vector<std::string> entries = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  for (const std::string& entry : extra) entries.push_back(entry);
  std::vector<std::string> result;
  for (char** inherited = environ; *inherited != nullptr; ++inherited) {
    const std::string entry = *inherited;
    const std::string name = name_of(entry);
    // LC_ALL would override LANG, and COLUMNS and LINES could contradict the size of the
    // pseudo-terminal. Only inherited values are dropped; a caller may still set them.
    if (name == "LC_ALL" || name == "COLUMNS" || name == "LINES") continue;
    bool replaced = false;
    for (const std::string& own : entries) replaced = replaced || name_of(own) == name;
    if (!replaced) result.push_back(entry);
  }
  // Later entries win over earlier ones of the same name.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    bool overridden = false;
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      overridden = overridden || name_of(entries[j]) == name_of(entries[i]);
    }
    if (!overridden) result.push_back(entries[i]);
  }
  return result;
}

// The pointers lead into the given strings, which must stay alive and unchanged while they are
// used. The closing null is the end mark execve needs.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

SessionOptions on_drive_d(const std::string& program, const std::string& folder,
                          std::vector<std::string> environment) {
  // Put in front so that a DOSDRIVE_D among the caller's entries takes precedence over the folder.
  environment.insert(environment.begin(), "DOSDRIVE_D=" + folder);
  return SessionOptions{{program}, std::move(environment), folder, 25, 80};
}

PtySession::PtySession(const SessionOptions& options)
    : rows_(options.rows), columns_(options.columns) {
  if (options.argv.empty()) throw std::invalid_argument("no program to run");
  // Copies and pointer arrays are made before the fork, leaving the child only the change of
  // folder and the execve.
  std::vector<std::string> argv = options.argv;
  std::vector<std::string> environment = child_environment(options.environment);
  std::vector<char*> argv_pointers = c_strings(argv);
  std::vector<char*> environment_pointers = c_strings(environment);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // The size is set as the terminal is created, so the program finds it right at its first query.
  pid_ = ::forkpty(&master_fd_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  // The child leaves by _exit, which skips the exit handlers and stream buffers copied from the
  // test process. Code 126 means the folder could not be entered, 127 that the program could not
  // be started. execve does not search PATH, so argv[0] has to be a path.
  if (pid_ == 0) {
    if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(argv_pointers[0], argv_pointers.data(), environment_pointers.data());
    ::_exit(127);
  }
  ::fcntl(master_fd_, F_SETFD, FD_CLOEXEC);

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &PtySession::on_output, this);
  screen_ = vterm_obtain_screen(vterm_);
  // Without this libvterm refuses the switch to the alternate screen and alternate_screen_ would
  // never be set.
  vterm_screen_enable_altscreen(screen_, 1);
  // Static because libvterm keeps the pointer to this table instead of copying it. The session
  // itself travels as the callbacks' last argument.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.movecursor = [](VTermPos position, VTermPos, int visible, void* self) {
      auto* session = static_cast<PtySession*>(self);
      session->cursor_.row = position.row;
      session->cursor_.column = position.col;
      session->cursor_.visible = visible != 0;
      return 1;
    };
    c.settermprop = [](VTermProp property, VTermValue* value, void* self) {
      return PtySession::on_term_property(static_cast<int>(property), value, self);
    };
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Comes after the callbacks are set, so that what the reset reports reaches this object.
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  // A process already collected must not be signalled, as its number may belong to another by now.
  // One still running is killed and then waited for, so no zombie remains.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (master_fd_ >= 0) ::close(master_fd_);
  // Frees the screen too, which belongs to the terminal.
  if (vterm_ != nullptr) vterm_free(vterm_);
}

int PtySession::on_term_property(int property, const void* value, void* self) {
  auto* session = static_cast<PtySession*>(self);
  const auto* v = static_cast<const VTermValue*>(value);
  switch (static_cast<VTermProp>(property)) {
    case VTERM_PROP_ALTSCREEN:
      session->alternate_screen_ = v->boolean != 0;
      break;
    case VTERM_PROP_CURSORVISIBLE:
      session->cursor_.visible = v->boolean != 0;
      break;
    case VTERM_PROP_MOUSE:
      switch (v->number) {
        case VTERM_PROP_MOUSE_CLICK:
          session->mouse_reports_ = MouseReports::kClick;
          break;
        case VTERM_PROP_MOUSE_DRAG:
          session->mouse_reports_ = MouseReports::kDrag;
          break;
        case VTERM_PROP_MOUSE_MOVE:
          session->mouse_reports_ = MouseReports::kMove;
          break;
        default:
          session->mouse_reports_ = MouseReports::kNone;
      }
      break;
    default:
      break;
  }
  return 1;
}

// Besides encoded keys and mouse reports, this carries libvterm's own answers to queries from the
// program.
void PtySession::on_output(const char* bytes, std::size_t length, void* self) {
  static_cast<PtySession*>(self)->write_master(std::string_view(bytes, length));
}

// Goes on after partial writes and interruptions. Any other failure drops the rest without telling
// the caller.
void PtySession::write_master(std::string_view bytes) {
  while (!bytes.empty() && master_fd_ >= 0) {
    const ssize_t written = ::write(master_fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Takes in at most one read of 4096 bytes. False means only that the output has ended; a timeout
// or an interruption still returns true, so callers must watch their own deadline.
bool PtySession::pump(milliseconds timeout) {
  if (output_ended_) return false;
  pollfd fd{master_fd_, POLLIN, 0};
  const int ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return true;
  std::array<char, 4096> buffer{};
  const ssize_t got = ::read(master_fd_, buffer.data(), buffer.size());
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) {  // EIO: every holder of the terminal's other side has gone
    output_ended_ = true;
    return false;
  }
  bytes_received_ += static_cast<std::size_t>(got);
  bytes_above_ascii_ += static_cast<std::size_t>(
      std::count_if(buffer.begin(), buffer.begin() + got, [](char c) { return (c & 0x80) != 0; }));
  // May call back into this object before it returns, to update the cursor and modes or to send an
  // answer.
  vterm_input_write(vterm_, buffer.data(), static_cast<std::size_t>(got));
  // libvterm keeps the bracketed-paste mode to itself: the switches are read off the bytes.
  constexpr std::string_view kPasteOn = "\x1b[?2004h";
  constexpr std::string_view kPasteOff = "\x1b[?2004l";
  // A switch can be split between two reads, so the new bytes are searched together with the end
  // of the previous ones.
  mode_tail_.append(buffer.data(), static_cast<std::size_t>(got));
  const std::size_t on = mode_tail_.rfind(kPasteOn);
  const std::size_t off = mode_tail_.rfind(kPasteOff);
  if (on != std::string::npos || off != std::string::npos) {
    // The later switch decides: on if no off was seen, or if the last on stands behind the last
    // off.
    bracketed_paste_ = off == std::string::npos || (on != std::string::npos && on > off);
  }
  // Keeps the last 7 bytes, one fewer than the 8 of a switch: enough to complete a split one, too
  // few to find a whole one twice.
  mode_tail_.erase(0, mode_tail_.size() - std::min(mode_tail_.size(), kPasteOn.size() - 1));
  return true;
}

// The condition is tested before anything is read, so one that already holds succeeds even with a
// timeout of 0. When the output ends it is tested a last time.
bool PtySession::wait_for(const std::function<bool(const PtySession&)>& predicate,
                          milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (predicate(*this)) return true;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (!pump(left)) return predicate(*this);
  }
}

// Rows are joined by newlines, so a text that wraps onto the next row is not found.
bool PtySession::wait_for_text(std::string_view text, milliseconds timeout) {
  return wait_for(
      [text](const PtySession& s) { return s.screen_text().find(text) != std::string::npos; },
      timeout);
}

bool PtySession::wait_for_row(int row, std::string_view text, milliseconds timeout) {
  return wait_for(
      [row, text](const PtySession& s) { return s.row_text(row).find(text) != std::string::npos; },
      timeout);
}

// Reads for the whole time given, even if the program falls silent; only the end of the output
// cuts it short.
void PtySession::settle(milliseconds time) {
  const auto deadline = Clock::now() + time;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !pump(left)) return;
  }
}

std::string PtySession::cells(int row, int left, int width) const {
  std::string text;
  for (int column = left; column < left + width; ++column) text += cell(row, column).text;
  return text;
}

ScreenCell PtySession::cell(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &raw);
  ScreenCell result;
  // An empty cell reads as a blank, which keeps the cells of a row in step with their columns.
  // With combining marks, ch holds just the first character while text holds them all.
  result.ch = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  if (raw.chars[0] == 0) {
    result.text.push_back(' ');
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
      forms::append_utf8(result.text, static_cast<char32_t>(raw.chars[i]));
    }
  }
  result.fg = palette_colour(raw.fg, true);
  result.bg = palette_colour(raw.bg, false);
  return result;
}

std::string PtySession::row_text(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) text += cell(row, column).text;
  return text;
}

std::string PtySession::screen_text() const {
  std::string text;
  for (int row = 0; row < rows_; ++row) {
    if (row > 0) text += '\n';
    text += row_text(row);
  }
  return text;
}

// The bytes go out exactly as given, whereas the named keys below are encoded by libvterm.
void PtySession::send_keys(std::string_view bytes) {
  write_master(bytes);
}
void PtySession::tab() {
  vterm_keyboard_key(vterm_, VTERM_KEY_TAB, VTERM_MOD_NONE);
}
void PtySession::shift_tab() {
  vterm_keyboard_key(vterm_, VTERM_KEY_TAB, VTERM_MOD_SHIFT);
}
void PtySession::enter() {
  vterm_keyboard_key(vterm_, VTERM_KEY_ENTER, VTERM_MOD_NONE);
}
void PtySession::esc() {
  vterm_keyboard_key(vterm_, VTERM_KEY_ESCAPE, VTERM_MOD_NONE);
}
// Cursor keys depend on the mode the program has set: up is ESC [ A normally and ESC O A in
// application mode.
void PtySession::up() {
  vterm_keyboard_key(vterm_, VTERM_KEY_UP, VTERM_MOD_NONE);
}
void PtySession::down() {
  vterm_keyboard_key(vterm_, VTERM_KEY_DOWN, VTERM_MOD_NONE);
}
void PtySession::left() {
  vterm_keyboard_key(vterm_, VTERM_KEY_LEFT, VTERM_MOD_NONE);
}
void PtySession::right() {
  vterm_keyboard_key(vterm_, VTERM_KEY_RIGHT, VTERM_MOD_NONE);
}
void PtySession::home() {
  vterm_keyboard_key(vterm_, VTERM_KEY_HOME, VTERM_MOD_NONE);
}
void PtySession::end() {
  vterm_keyboard_key(vterm_, VTERM_KEY_END, VTERM_MOD_NONE);
}
void PtySession::alt(char letter) {
  vterm_keyboard_unichar(vterm_, static_cast<unsigned char>(letter), VTERM_MOD_ALT);
}
// Sends byte 3. The terminal turns it into SIGINT only while its interrupt keys are on; otherwise
// the program reads it as input.
void PtySession::ctrl_c() {
  vterm_keyboard_unichar(vterm_, 'c', VTERM_MOD_CTRL);
}

void PtySession::paste(std::string_view text) {
  // The markers are sent only if the program's request for them has already been pumped.
  if (bracketed_paste_) write_master("\x1b[200~");
  write_master(text);
  if (bracketed_paste_) write_master("\x1b[201~");
}

void PtySession::mouse_button(int row, int column, int button, bool pressed) {
  // libvterm reports a button at the last position it was given, so the move has to come first.
  // With move reports on, the program gets the move as well.
  vterm_mouse_move(vterm_, row, column, VTERM_MOD_NONE);
  vterm_mouse_button(vterm_, button, pressed, VTERM_MOD_NONE);
}

void PtySession::mouse_press(int row, int column) {
  mouse_button(row, column, 1, true);
}
void PtySession::mouse_release(int row, int column) {
  mouse_button(row, column, 1, false);
}
void PtySession::mouse_move(int row, int column) {
  vterm_mouse_move(vterm_, row, column, VTERM_MOD_NONE);
}
void PtySession::click(int row, int column) {
  mouse_press(row, column);
  mouse_release(row, column);
}
void PtySession::double_click(int row, int column) {
  click(row, column);
  click(row, column);
}
// The pointer jumps to the target in one move with the button held; no cells between are reported.
void PtySession::drag(int from_row, int from_column, int to_row, int to_column) {
  mouse_press(from_row, from_column);
  mouse_move(to_row, to_column);
  mouse_release(to_row, to_column);
}
void PtySession::wheel_up(int row, int column) {
  // Buttons 4 and 5 are the wheel, which has presses but no releases.
  mouse_button(row, column, 4, true);
}
void PtySession::wheel_down(int row, int column) {
  mouse_button(row, column, 5, true);
}

void PtySession::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // The emulator changes size before the program is told, so the redraw that follows meets a
  // screen of the new size.
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_fd_, TIOCSWINSZ, &size);  // the program's group gets SIGWINCH
}

void PtySession::send_signal(int number) {
  ::kill(pid_, number);
}

// Sends the keys at least once and again after each 200 ms without an exit, so they must bear
// repeating. The last wait can run up to 200 ms past the timeout.
ExitStatus PtySession::press_until_exit(std::string_view keys, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  ExitStatus status;
  do {
    send_keys(keys);
    status = wait_exit(milliseconds(200));
  } while (status.timed_out && Clock::now() < deadline);
  return status;
}

ExitStatus PtySession::wait_exit(milliseconds timeout) {
  if (reaped_) return exit_status_;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // Output is read while waiting, since a program blocked on a full terminal could never exit.
    // The process is asked about only once the output has ended or the time is up.
    if (!output_ended_ && left.count() > 0) {
      pump(left);
      continue;
    }
    int status = 0;
    // Does not block, and is reached even with a timeout of 0, so an exit that has already
    // happened is still found.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      exit_status_.exited = WIFEXITED(status);
      // A process ended by a signal has code -1 and the signal's number; a normal exit has signal
      // 0.
      exit_status_.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      exit_status_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return exit_status_;
    }
    if (left.count() <= 0) {
      ExitStatus timed_out;
      timed_out.timed_out = true;
      return timed_out;
    }
    // The output has ended but the process is still being torn down.
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// An empty result means nothing was left changed. The first four checks rest on output already
// pumped, so wait for the exit before asking.
std::string PtySession::terminal_problems() const {
  std::string problems;
  if (alternate_screen_) problems += "still on the alternate screen; ";
  if (!cursor_.visible) problems += "cursor hidden; ";
  if (mouse_reports_ != MouseReports::kNone) problems += "mouse reports on; ";
  if (bracketed_paste_) problems += "bracketed paste on; ";
  termios modes{};
  // The modes of the program's side are read through the master; if that fails, these three checks
  // are skipped.
  if (::tcgetattr(master_fd_, &modes) == 0) {
    if ((modes.c_lflag & ICANON) == 0) problems += "line editing off; ";
    if ((modes.c_lflag & ECHO) == 0) problems += "echo off; ";
    if ((modes.c_lflag & ISIG) == 0) problems += "interrupt keys off; ";
  }
  return problems;
}

}  // namespace e2e
