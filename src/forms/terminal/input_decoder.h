#pragma once
// Turns the bytes a terminal sends into the run time's input events. It knows no terminal
// and no clock of its own: the backend feeds it what it read and the time it read it, and
// asks how long to wait for the rest of a sequence that has begun.
//
// - A complete escape sequence is one key, or nothing: CSI (ESC [, parameters, a final
//   byte), SS3 (ESC O and a byte) and the Linux console's ESC [ [ and a letter. A sequence
//   that no spelling names is dropped whole, never delivered as Esc and characters.
// - Before the spellings: mouse reports in the SGR encoding (ESC [ < button ; column ; row
//   M or m) and the X10 one (ESC [ M and three bytes), the bracketed-paste markers
//   (ESC [ 200 ~ ... ESC [ 201 ~) and ESC [ Z (Shift+Tab).
// - ESC TAB is Shift+Tab, as the Linux console sends it (its terminfo kcbt).
// - The spellings are the terminal's own (from its terminfo entry) first, then the common
//   ones of xterm, vt220, rxvt, screen and tmux and the Linux console, whatever TERM says.
//   Modifiers in a sequence (ESC [ 1 ; 5 C, rxvt's ESC [ 5 ^) are ignored: the plain key.
// - ESC and a character is Alt with it. ESC [ or ESC O with nothing after it within the
//   escape delay is Alt+[ or Alt+O; a lone ESC is Esc once the delay has passed.
// - Characters arrive in UTF-8 and become code page 437 bytes; one the code page lacks is
//   dropped. Ctrl+C is the break request.
// - A paste is one event with its characters: ESC and characters the code page lacks are
//   left out, control characters (line ends among them) are kept for the text box to judge.
//   It is cut after kPasteLimit characters; a paste whose end marker does not come within
//   kPasteIdleTime of the last byte ends there.
// - Double-clicks: a second press on the same cell within kDoubleClickTime of the first.

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/backend.h"

namespace forms {

// The bytes a terminal sends for a key.
struct KeySpelling {
  std::string bytes;
  KeyEvent key;
};

// The spellings recognised whatever the terminal type.
const std::vector<KeySpelling>& common_key_spellings();

class InputDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kEscapeDelay{25};
  static constexpr std::chrono::milliseconds kPasteIdleTime{1000};
  static constexpr std::chrono::milliseconds kDoubleClickTime{400};
  static constexpr std::size_t kPasteLimit = 4 * 32767;

  // The terminal's own spellings win over the common ones.
  explicit InputDecoder(const std::vector<KeySpelling>& terminal_keys = {},
                        std::chrono::milliseconds escape_delay = kEscapeDelay);

  // Decodes bytes read at now; events go to the back of out.
  void feed(std::string_view bytes, Clock::time_point now, std::deque<InputEvent>& out);
  // How long from now to wait for the rest of what has begun (zero when the wait is over);
  // nothing when no sequence, character or paste is unfinished.
  std::optional<Clock::duration> wait_time(Clock::time_point now) const;
  // Takes what is unfinished as it stands once its wait is over (see above); before that
  // it does nothing.
  void expire(Clock::time_point now, std::deque<InputEvent>& out);
  // Forgets whatever is unfinished, a paste included.
  void discard_unfinished();

 private:
  enum class Scan { kIncomplete, kComplete, kMalformed };
  struct Scanned {
    Scan scan = Scan::kIncomplete;
    std::size_t length = 0;  // bytes taken from the front
  };

  void decode_pending(Clock::time_point now, std::deque<InputEvent>& out);
  Scanned scan_escape(std::string_view bytes) const;
  void escape_sequence(std::string_view sequence, Clock::time_point now,
                       std::deque<InputEvent>& out);
  void character(std::string_view bytes, std::deque<InputEvent>& out);
  std::optional<KeyEvent> look_up(std::string_view sequence) const;
  void sgr_mouse(std::string_view parameters, bool released, Clock::time_point now,
                 std::deque<InputEvent>& out);
  void x10_mouse(std::string_view report, Clock::time_point now, std::deque<InputEvent>& out);
  void mouse_report(int button, int column, int row, bool released, Clock::time_point now,
                    std::deque<InputEvent>& out);
  // Bracketed paste: takes bytes up to the end marker, returns how many it took.
  std::size_t paste_bytes(std::string_view bytes, std::deque<InputEvent>& out);
  void paste_character(std::string_view bytes);
  void end_paste(std::deque<InputEvent>& out);

  std::map<std::string, KeyEvent, std::less<>> spellings_;
  std::chrono::milliseconds escape_delay_;
  std::string pending_;  // bytes of a sequence or character that has begun
  Clock::time_point last_byte_{};
  bool skipping_ = false;  // inside an over-long CSI sequence, dropped up to its final byte
  bool in_paste_ = false;
  std::string paste_;            // the paste's characters so far, code page 437
  std::size_t marker_seen_ = 0;  // bytes of the end marker matched so far
  std::string paste_partial_;    // a UTF-8 character of the paste that has begun
  struct Press {
    int row = -1;
    int column = -1;
    int clicks = 0;
    Clock::time_point time{};
  };
  Press last_press_;
};

}  // namespace forms
