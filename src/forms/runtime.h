#pragma once
// The forms run time: form descriptions by name, the loaded forms, the keyboard focus,
// the event queue and the loop that waits for input and runs one handler at a time.
//
// Focus events are queued: when a handler or the user moves the focus, the old control's
// lost-focus event and the new one's gained-focus event are queued, and their handlers run
// in that order once the running handler has ended. When the windows come back after
// show_all_windows() the focus returns to the control that had it without any event.
// An access key (Alt+letter) gives its button the focus and presses it, as a click does;
// Esc presses the cancel button without moving the focus. Termination by a signal ends
// the loop with status 128 + signal, the end of the input with status 1.

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/error.h"
#include "forms/backend.h"
#include "forms/cell_screen.h"
#include "forms/control.h"
#include "forms/form.h"
#include "forms/form_description.h"

namespace forms {

// Text modes of the display, as PC BIOS video modes.
inline constexpr int kTextMode40Mono = 0;
inline constexpr int kTextMode40Colour = 1;
inline constexpr int kTextMode80Mono = 2;  // 80 by 25 without colour
inline constexpr int kTextMode80Colour = 3;
inline constexpr int kTextModeMonochrome = 7;

// The widest line of text a message box shows; a longer one is wrapped.
inline constexpr int kMessageTextWidth = kScreenColumns - 6;

// Thrown by end_program(): unwinds the running handler and ends the loop.
struct EndProgram {
  int status = 0;
};

class Runtime {
 public:
  using FatalHandler =
      std::function<void(const dos::RuntimeError&, std::string_view module, std::string_view)>;

  explicit Runtime(Backend& backend);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Form descriptions, by name (any case).
  void register_form(FormDescription description);

  // Forms. load() creates a registered form hidden and runs its loaded event; loading a
  // loaded form does nothing. show() loads when needed, makes the form visible and active
  // and gives the focus to its control that had it last, else to the first in tab order.
  Form& load(std::string_view form);
  void show(std::string_view form);
  void unload(std::string_view form);
  Form* loaded_form(std::string_view form) const;
  bool any_form_loaded() const { return !forms_.empty(); }
  // Closing this form through its control box ends the program with status 0.
  void end_when_closed(std::string_view form);

  // A control by name (any case), loading its form hidden when it is not loaded.
  // Raises 423 when the form has no such control.
  Control& control(std::string_view form, std::string_view name);

  // Focus. Raises 5 when the control cannot take the focus (disabled, hidden, or on a
  // hidden form).
  void set_focus(Control& control);
  void set_focus(std::string_view form, std::string_view name) { set_focus(control(form, name)); }
  Control* focus() const { return focus_; }

  // Queues an event of a control, as the control itself reports it (a list's kChange).
  void queue_event(const Control& control, Event event) { queue(control, event); }

  // A modal box with a caption, the lines of text (separated by CR LF, each wrapped at
  // kMessageTextWidth characters) and an OK button;
  // returns when the user closes it with OK, Enter or Esc. Other forms take no input
  // meanwhile and no focus event is reported for it.
  void message_box(const dos::Text& caption, const dos::Text& text);
  bool modal_form_up() const;

  // Screen operations.
  // Ends every modal state and hands the display back as the plain text screen; the
  // forms keep their own visibility. It cannot fail.
  void hide_all_windows();
  // Raises 271 outside an 80-column text mode and 401 while a modal form is up; the
  // forms that are visible come back, redrawn, the focus where it was.
  void show_all_windows();
  bool windows_shown() const { return !windows_off_; }
  // Sets a text mode (0, 1, 2, 3 or 7; 5 otherwise) when it differs from the current one,
  // which clears the plain screen; raises 272 while a window is on the screen.
  void set_text_mode(int mode);
  int text_mode() const { return text_mode_; }
  // Throws away every queued event and all input not yet read.
  void discard_pending_input();
  void bell() { backend_.bell(); }
  // The rows of the screen that the display shows, from the top (24 or 25).
  int visible_rows() const;
  // The rows above the status line, which the windows use.
  int window_rows() const { return std::max(1, visible_rows() - 1); }

  // The status line: the last row the display shows, below the windows; it leaves the
  // screen with them. A handler may set its text, which then stands until the next input
  // has been handled; after each input the top visible form's status_line gives it afresh.
  void set_status_line(const dos::Text& text);
  // The characters of the status line that show: a blank at either end.
  static constexpr std::size_t kStatusWidth = kScreenColumns - 2;
  const dos::Text& status_line() const { return status_line_; }

  // Ends the program at once with the status: no further event runs.
  [[noreturn]] void end_program(int status);

  // The loop: runs until no form is loaded (status 0), the program is ended, or the
  // backend reports termination (128 + signal, or 1 when the input ended).
  int run();
  // For tests: handles input until the backend has none left (next_event gives
  // kTerminate), then returns with the queue empty.
  void run_until_idle();
  // Handles one input event and then every event it queued.
  void handle(const InputEvent& input);
  // Runs every queued event.
  void process_queue();

  // Draws every window and shows the screen (while the windows are on the screen).
  void present();
  const CellScreen& screen() const { return screen_; }
  // Screen cell of a control's top-left corner.
  std::pair<int, int> screen_cell(const Control& control) const;

  // For tests: a record of every event dispatched, "Form.Control Event".
  void set_event_logging(bool on) { logging_ = on; }
  const std::vector<std::string>& event_log() const { return event_log_; }
  void clear_event_log() { event_log_.clear(); }
  // Replaces the fatal-error path (dos::fatal_error) for tests.
  void set_fatal_handler(FatalHandler handler) { fatal_ = std::move(handler); }

 private:
  struct QueuedEvent {
    int form_id = 0;
    int control_index = -1;  // -1: the form itself
    Event event = Event::kClick;
  };
  enum class Drag { kNone, kMove, kResize };

  Form* form_by_id(int id) const;
  Form* top_visible_form() const;
  Form* form_at(int row, int column) const;
  void bring_to_front(Form& form);
  void activate(Form& form);
  void move_focus(Control* target);
  void focus_after_unload();
  void queue(const Control& control, Event event);
  void press(Control& button);
  void dispatch(const QueuedEvent& event);
  void run_handler(const EventBinding& binding, const std::string& module);
  void process_queue_of(int form_id);
  void unload_form(Form& form);
  void close_by_control_box(Form& form);
  void handle_key(const KeyEvent& key);
  void handle_mouse(const MouseEvent& mouse);
  // Whether a modal form other than this one is up: the form then takes no input and is
  // not shown.
  bool blocked_by_modal(const Form& form) const;
  // The mouse's gestures.
  void mouse_press(const MouseEvent& mouse);
  void start_drag(Form& form, const MouseEvent& mouse, Drag drag);
  void press_in_interior(Form& form, const MouseEvent& mouse);
  void drag_to(const MouseEvent& mouse);
  void mouse_release(const MouseEvent& mouse);
  void mouse_wheel(const MouseEvent& mouse);
  void handle_paste(const std::string& text);
  void wait_modal(int form_id);
  void restore_focus(Control* previous);
  // Draws the screen with a fresh status line and waits for the next input.
  InputEvent next_input();
  void refresh_status_line();
  void draw_status_line();
  static int terminate_status(const InputEvent& input);

  Backend& backend_;
  std::vector<std::unique_ptr<const FormDescription>> registry_;
  std::vector<std::unique_ptr<Form>> forms_;  // bottom to top
  std::deque<QueuedEvent> queue_;
  Control* focus_ = nullptr;
  int next_form_id_ = 1;
  std::vector<int> modal_ids_;
  std::string end_when_closed_;
  bool windows_off_ = false;
  int text_mode_ = kTextMode80Colour;
  CellScreen screen_;
  // Mouse state between press and release.
  Drag drag_ = Drag::kNone;
  int drag_form_id_ = 0;
  int drag_row_ = 0;
  int drag_column_ = 0;
  int pressed_form_id_ = 0;
  int pressed_index_ = -1;
  dos::Text status_line_;
  bool status_line_set_ = false;  // by a handler, since the last input
  bool logging_ = false;
  std::vector<std::string> event_log_;
  FatalHandler fatal_;
};

}  // namespace forms
