#pragma once
// A program run in a pseudo-terminal whose output is fed into libvterm, so that a test can
// read the screen cell by cell (character and colours), type keys and use the mouse in the
// modes the program switched on, resize the terminal, send signals and check how the
// terminal was left when the program ended.

#include <sys/types.h>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using std::chrono::milliseconds;
inline constexpr milliseconds kDefaultTimeout{10000};

struct SessionOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  // "NAME=value" entries put over the inherited environment (TERM=xterm-256color and
  // LANG=C.UTF-8 are set unless given here).
  std::vector<std::string> environment;
  std::string working_directory;  // empty: the test's own
  int rows = 25;
  int columns = 80;
};

// A program started at 80 by 25 in folder, which is also its drive D:, with further
// environment entries.
SessionOptions on_drive_d(const std::string& program, const std::string& folder,
                          std::vector<std::string> environment = {});

// A colour number of the 16-colour text-mode palette (0 black, 1 blue, ... 15 bright
// white), kDefaultColour for the terminal's own colour, kOtherColour for anything else.
inline constexpr int kDefaultColour = -1;
inline constexpr int kOtherColour = -2;

struct ScreenCell {
  std::string text;  // the glyph as UTF-8, " " for an empty cell
  char32_t ch = U' ';
  int fg = kDefaultColour;
  int bg = kDefaultColour;
};

struct Cursor {
  int row = 0;
  int column = 0;
  bool visible = true;
};

struct ExitStatus {
  bool timed_out = false;
  bool exited = false;  // a normal exit with code; else killed by signal
  int code = -1;
  int signal = 0;
};

enum class MouseReports { kNone, kClick, kDrag, kMove };

class PtySession {
 public:
  explicit PtySession(const SessionOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads the program's output until the predicate holds (true) or the timeout passes
  // (false). The predicate is checked after each piece of output.
  bool wait_for(const std::function<bool(const PtySession&)>& predicate,
                milliseconds timeout = kDefaultTimeout);
  bool wait_for_text(std::string_view text, milliseconds timeout = kDefaultTimeout);
  bool wait_for_row(int row, std::string_view text, milliseconds timeout = kDefaultTimeout);
  // Reads whatever output arrives within the time (for checks that something stays away).
  void settle(milliseconds time);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  std::string row_text(int row) const;  // UTF-8, trailing blanks kept
  std::string screen_text() const;      // rows joined by '\n'
  ScreenCell cell(int row, int column) const;
  // The glyphs of width cells of a row from column left, one each (UTF-8).
  std::string cells(int row, int left, int width) const;
  Cursor cursor() const { return cursor_; }
  bool on_alternate_screen() const { return alternate_screen_; }
  MouseReports mouse_reports() const { return mouse_reports_; }
  // Whether the program has switched bracketed paste on (seen in its output).
  bool bracketed_paste() const { return bracketed_paste_; }
  std::size_t bytes_received() const { return bytes_received_; }
  // How many of them were above 127 (none when the program sent ASCII only).
  std::size_t bytes_above_ascii() const { return bytes_above_ascii_; }

  void send_keys(std::string_view bytes);
  void tab();
  void shift_tab();
  void enter();
  void esc();
  void up();
  void down();
  void left();
  void right();
  void home();
  void end();
  void alt(char letter);
  void ctrl_c();
  // Pastes text as the terminal does: between the paste markers when the program switched
  // bracketed paste on, as typed bytes otherwise.
  void paste(std::string_view text);

  // Mouse actions at a cell, encoded the way the program asked for (nothing is sent when
  // it asked for no reports).
  void mouse_press(int row, int column);
  void mouse_release(int row, int column);
  void mouse_move(int row, int column);
  void click(int row, int column);
  void double_click(int row, int column);
  void drag(int from_row, int from_column, int to_row, int to_column);
  void wheel_up(int row, int column);
  void wheel_down(int row, int column);

  void resize(int rows, int columns);
  void send_signal(int number);
  pid_t pid() const { return pid_; }

  // Reads the rest of the output and waits for the program to end.
  ExitStatus wait_exit(milliseconds timeout = kDefaultTimeout);
  // Presses keys again and again until the program ends, as at a prompt that throws away
  // what is typed during a pause of its own.
  ExitStatus press_until_exit(std::string_view keys, milliseconds timeout = kDefaultTimeout);
  // What is wrong with the terminal as the program left it, empty when it is in its normal
  // state: main screen, cursor shown, no mouse reports, no bracketed paste, line editing
  // and echo on.
  std::string terminal_problems() const;

 private:
  bool pump(milliseconds timeout);  // false once the output has ended
  void write_master(std::string_view bytes);
  void mouse_button(int row, int column, int button, bool pressed);
  static int on_term_property(int property, const void* value, void* self);
  static void on_output(const char* bytes, std::size_t length, void* self);

  pid_t pid_ = -1;
  int master_fd_ = -1;
  bool output_ended_ = false;
  bool reaped_ = false;
  ExitStatus exit_status_;
  int rows_ = 25;
  int columns_ = 80;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  Cursor cursor_;
  bool alternate_screen_ = false;
  MouseReports mouse_reports_ = MouseReports::kNone;
  bool bracketed_paste_ = false;
  std::string mode_tail_;  // the last bytes of output, for a mode switch split between reads
  std::size_t bytes_received_ = 0;
  std::size_t bytes_above_ascii_ = 0;
};

}  // namespace e2e
