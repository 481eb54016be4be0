/*
 * Bytes go in at feed and come out as key, break, paste and mouse events at the back of the
 * caller's queue. Outside a paste they gather in pending_, and decode_pending cuts finished
 * characters and escape sequences off its front; scan_escape finds where a sequence ends,
 * escape_sequence what it means. After the paste start marker they go to paste_bytes, until the
 * end marker or the idle time. Unfinished input stays in members, so a sequence may be split over
 * several reads. The caller must use wait_time and expire, because feed itself ends no wait.
 */
#include "forms/terminal/input_decoder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "forms/codepage.h"

namespace forms {

namespace {

constexpr char kEscape = '\x1b';
constexpr char kCtrlC = '\x03';
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
// Longer CSI sequences are not keys: they are dropped up to their final byte.
constexpr std::size_t kLongestSequence = 32;

// Ctrl+I, Ctrl+M, Ctrl+J and Ctrl+H send these same bytes, so they arrive as Tab, Enter and
// Backspace.
constexpr std::array<std::pair<char, Key>, 5> kControlCharacters = {{
    {'\t', Key::kTab},
    {'\r', Key::kEnter},
    {'\n', Key::kEnter},
    {'\x7f', Key::kBackspace},
    {'\b', Key::kBackspace},
}};

InputEvent key_event(KeyEvent key) {
  InputEvent event;
  event.kind = InputEvent::Kind::kKey;
  event.key = key;
  return event;
}

// The range holds the digits and ';', but also '<', which opens an SGR mouse report.
bool is_parameter(char c) {
  return c >= 0x30 && c <= 0x3f;
}
bool is_intermediate(char c) {
  return c >= 0x20 && c <= 0x2f;
}
bool is_final(char c) {
  return c >= 0x40 && c <= 0x7e;
}

// The length of the UTF-8 character that begins with lead, 0 when lead begins none.
std::size_t utf8_length(unsigned char lead) {
  // 0xc0 and 0xc1 could begin nothing but overlong forms, and 0xf5 upwards nothing but code points
  // past 0x10ffff, so they count as no lead, like a stray continuation byte.
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// Whether byte continues a UTF-8 character.
bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

// The code point of a complete UTF-8 character, nothing when it is not well formed.
std::optional<char32_t> utf8_code_point(std::string_view bytes) {
  // bytes must not be empty and must have the length utf8_length gives for its first byte.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) return lead;
  // The shifted mask leaves the lead's own bits: 0x1f for two bytes, 0x0f for three, 0x07 for
  // four. E2 82 AC gives 2, then 0x82, then 0x20ac.
  char32_t code = lead & (0x7f >> bytes.size());
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xc0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3f);
  }
  // Indexed by length: a smaller code was spelled with more bytes than it needs, as in E0 80 80.
  constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[bytes.size()] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
    return std::nullopt;
  }
  return code;
}

// A sequence as looked up without its modifiers: ESC [ 1 ; 5 C is ESC [ C, ESC [ 3 ; 2 ~
// is ESC [ 3 ~, rxvt's ESC [ 5 ^ is ESC [ 5 ~, ESC O 5 P is ESC O P.
std::string without_modifiers(std::string_view sequence) {
  // The sequence needs at least three bytes, or the length taken below wraps around; look_up
  // passes four or more.
  const std::string_view introducer = sequence.substr(0, 2);
  const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  const char final_byte = sequence.back();
  const bool numbers_only =
      std::ranges::all_of(parameters, [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
  // Other bytes, such as '<' or the second '[' of a Linux console key, help to name the sequence,
  // so it comes back unchanged.
  if (parameters.empty() || !numbers_only) return std::string(sequence);
  const bool tilde_like =
      introducer == "\x1b[" && std::string_view("~^$@").find(final_byte) != std::string_view::npos;
  // Here the first number names the key, so of 3;2 the 3 is kept. Where a letter ends the
  // sequence, the letter names the key and the numbers all go.
  if (tilde_like) {
    return std::string(introducer) + std::string(parameters.substr(0, parameters.find(';'))) + "~";
  }
  return std::string(introducer) + final_byte;
}

}  // namespace

InputDecoder::InputDecoder(const std::vector<KeySpelling>& terminal_keys,
                           std::chrono::milliseconds escape_delay)
    : escape_delay_(escape_delay) {
  for (const KeySpelling& spelling : terminal_keys) {
    // Lookups are made for sequences that begin with ESC, so a one-byte spelling would never be
    // found; such bytes go through kControlCharacters.
    if (spelling.bytes.size() >= 2 && spelling.bytes.front() == kEscape) {
      spellings_.emplace(spelling.bytes, spelling.key);
    }
  }
  for (const KeySpelling& spelling : common_key_spellings()) {
    spellings_.emplace(spelling.bytes, spelling.key);  // does not replace the terminal's own
  }
}

void InputDecoder::feed(std::string_view bytes, Clock::time_point now,
                        std::deque<InputEvent>& out) {
  // An empty read must not move last_byte_, or it would put off the end of a wait.
  if (bytes.empty()) return;
  last_byte_ = now;
  while (!bytes.empty()) {
    if (in_paste_) {
      // paste_bytes stops just behind the end marker; what follows in the same read is decoded as
      // ordinary input.
      bytes.remove_prefix(paste_bytes(bytes, out));
      continue;
    }
    // Bytes go in singly so that pending_ is empty when a paste start marker completes, with the
    // pasted text still in bytes for paste_bytes.
    pending_ += bytes.front();
    bytes.remove_prefix(1);
    decode_pending(now, out);
  }
}

void InputDecoder::decode_pending(Clock::time_point now, std::deque<InputEvent>& out) {
  // Each pass takes bytes off pending_, ends the skipping or returns; a branch that did none of
  // these would loop forever.
  while (!pending_.empty() && !in_paste_) {
    if (skipping_) {
      const char c = pending_.front();
      skipping_ = is_parameter(c) || is_intermediate(c);
      if (skipping_ || is_final(c)) pending_.erase(0, 1);  // any other byte begins anew
      continue;
    }
    if (pending_.front() != kEscape) {
      const std::size_t length = utf8_length(static_cast<unsigned char>(pending_.front()));
      if (length == 0) {
        pending_.erase(0, 1);  // not the start of a character
        continue;
      }
      // A character broken off by a byte that does not continue it is dropped; that byte
      // (an ESC, say) begins anew.
      const std::size_t have = std::min(length, pending_.size());
      // With E2 41 pending, length is 3 and have is 2; 41 does not continue the character, so E2
      // alone is erased and the 'A' is decoded next.
      std::size_t continued = 1;
      while (continued < have && is_continuation(pending_[continued])) ++continued;
      if (continued < have) {
        pending_.erase(0, continued);
        continue;
      }
      if (pending_.size() < length) return;
      character(std::string_view(pending_).substr(0, length), out);
      pending_.erase(0, length);
      continue;
    }
    const Scanned scanned = scan_escape(pending_);
    if (scanned.scan == Scan::kIncomplete) {
      if (pending_.size() <= kLongestSequence) return;
      pending_.clear();  // an over-long sequence: the rest goes up to its final byte
      skipping_ = true;
      return;
    }
    const std::string sequence = pending_.substr(0, scanned.length);
    pending_.erase(0, scanned.length);
    // A malformed prefix is already off pending_ and gives no event.
    if (scanned.scan == Scan::kComplete) escape_sequence(sequence, now, out);
  }
}

// bytes must begin with ESC. kIncomplete asks for more; the other results have a length of at
// least 1, which keeps decode_pending moving.
InputDecoder::Scanned InputDecoder::scan_escape(std::string_view bytes) const {
  if (bytes.size() < 2) return {Scan::kIncomplete, 0};
  const char second = bytes[1];
  if (second == kEscape) return {Scan::kComplete, 1};  // Esc, and the next one begins anew
  if (second == '[' || second == 'O') {
    if (bytes.size() < 3) return {Scan::kIncomplete, 0};
    // Both bytes are also final bytes, so the loop below would end these sequences too early. The
    // three mouse bytes can have values that look like an end, so they are counted, not scanned.
    if (second == '[' && (bytes[2] == '[' || bytes[2] == 'M')) {
      // The Linux console's function keys, and an X10 mouse report of three raw bytes.
      const std::size_t length = bytes[2] == '[' ? 4 : 6;
      if (bytes.size() < length) return {Scan::kIncomplete, 0};
      return {Scan::kComplete, length};
    }
    for (std::size_t i = 2; i < bytes.size(); ++i) {
      const char c = bytes[i];
      // rxvt ends a modified key with "$", an intermediate byte elsewhere.
      const bool rxvt_shift = second == '[' && c == '$' && i > 2;
      if (is_final(c) || rxvt_shift) return {Scan::kComplete, i + 1};
      const bool continues = second == '[' ? is_parameter(c) || is_intermediate(c)
                                           : (c >= '0' && c <= '9') || c == ';';
      // ESC [ 1 ESC stops at i = 3: the first three bytes are dropped and the second ESC starts a
      // new sequence.
      if (!continues) return {Scan::kMalformed, i};  // the byte begins anew
    }
    return {Scan::kIncomplete, 0};
  }
  // ESC and a control character is a key only where it is a spelling (the Linux console's
  // Shift+Tab, ESC TAB); otherwise the Alt is dropped and the character begins anew.
  if (spellings_.contains(bytes.substr(0, 2))) return {Scan::kComplete, 2};
  const auto code = static_cast<unsigned char>(second);
  // Before a UTF-8 lead byte the ESC alone is dropped, and the character is then read whole,
  // without Alt.
  if (code < 0x20 || code >= 0x7f) return {Scan::kMalformed, 1};
  return {Scan::kComplete, 2};
}

void InputDecoder::escape_sequence(std::string_view sequence, Clock::time_point now,
                                   std::deque<InputEvent>& out) {
  // This is the first of two ESCs in a row, known to be Esc without waiting out the delay.
  if (sequence.size() == 1) {
    out.push_back(key_event({Key::kEsc, 0}));
    return;
  }
  if (sequence == kPasteStart) {
    in_paste_ = true;
    paste_.clear();
    paste_partial_.clear();
    marker_seen_ = 0;
    return;
  }
  const bool csi = sequence[1] == '[';
  if (csi && sequence.size() == 6 && sequence[2] == 'M') {
    x10_mouse(sequence.substr(3), now, out);
    return;
  }
  if (csi && sequence.size() > 3 && sequence[2] == '<') {
    const char final_byte = sequence.back();
    if (final_byte == 'M' || final_byte == 'm') {
      // The view leaves out ESC [ < and the final byte: ESC [ < 0 ; 10 ; 5 M passes on 0;10;5. A
      // final 'm' means the button went up.
      sgr_mouse(sequence.substr(3, sequence.size() - 4), final_byte == 'm', now, out);
    }
    return;
  }
  // An unnamed pair is ESC and a printable character, since scan_escape completes no other pair
  // without a spelling. A longer unnamed sequence gives no event.
  if (const auto key = look_up(sequence)) {
    out.push_back(key_event(*key));
  } else if (sequence.size() == 2) {
    out.push_back(key_event({Key::kAlt, static_cast<unsigned char>(sequence[1])}));
  }
}

std::optional<KeyEvent> InputDecoder::look_up(std::string_view sequence) const {
  // The exact bytes are tried first, so a spelling for a modified key wins over the plain key.
  if (const auto found = spellings_.find(sequence); found != spellings_.end()) {
    return found->second;
  }
  // An introducer, one parameter and a final byte make four; anything shorter has no modifier to
  // remove.
  if (sequence.size() < 4) return std::nullopt;
  if (const auto found = spellings_.find(without_modifiers(sequence)); found != spellings_.end()) {
    return found->second;
  }
  return std::nullopt;
}

void InputDecoder::character(std::string_view bytes, std::deque<InputEvent>& out) {
  if (bytes.size() == 1) {
    const char c = bytes.front();
    // Pasted bytes do not come through here, so the same byte inside a paste stays text.
    if (c == kCtrlC) {
      InputEvent event;
      event.kind = InputEvent::Kind::kBreak;
      out.push_back(event);
      return;
    }
    for (const auto& [control, key] : kControlCharacters) {
      if (control == c) {
        out.push_back(key_event({key, 0}));
        return;
      }
    }
  }
  const std::optional<char32_t> code = utf8_code_point(bytes);
  if (!code) return;
  const unsigned char byte = unicode_to_cp437(*code);
  if (byte != 0) out.push_back(key_event({Key::kChar, byte}));
}

std::optional<InputDecoder::Clock::duration> InputDecoder::wait_time(Clock::time_point now) const {
  if (!in_paste_ && pending_.empty() && !skipping_) return std::nullopt;
  const Clock::duration wait =
      in_paste_ ? Clock::duration(kPasteIdleTime) : Clock::duration(escape_delay_);
  // With a delay of 25 ms and the last byte at 0, a call at 10 gives 15 and a call at 40 gives
  // zero, never a negative time.
  return std::max(Clock::duration::zero(), last_byte_ + wait - now);
}

void InputDecoder::expire(Clock::time_point now, std::deque<InputEvent>& out) {
  const std::optional<Clock::duration> wait = wait_time(now);
  if (!wait || *wait > Clock::duration::zero()) return;
  if (in_paste_) {
    end_paste(out);
    return;
  }
  // ESC might have begun a sequence, so it is held until the wait is over.
  if (pending_ == "\x1b") {
    out.push_back(key_event({Key::kEsc, 0}));
  } else if (pending_ == "\x1b[" || pending_ == "\x1bO") {
    out.push_back(key_event({Key::kAlt, static_cast<unsigned char>(pending_[1])}));
  }
  pending_.clear();  // any other sequence or character cut short is dropped whole
  skipping_ = false;
}

// last_press_ is kept, so a press after this can still complete a double-click.
void InputDecoder::discard_unfinished() {
  pending_.clear();
  skipping_ = false;
  in_paste_ = false;
  paste_.clear();
  paste_partial_.clear();
  marker_seen_ = 0;
}

// marker_seen_ outlives the call, so an end marker split between two reads is still recognised.
std::size_t InputDecoder::paste_bytes(std::string_view bytes, std::deque<InputEvent>& out) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == kPasteEnd[marker_seen_]) {
      if (++marker_seen_ == kPasteEnd.size()) {
        end_paste(out);
        return i + 1;
      }
      continue;
    }
    // What looked like the end marker was text (its ESC is dropped with the others).
    for (std::size_t j = 0; j < marker_seen_; ++j) paste_character(kPasteEnd.substr(j, 1));
    marker_seen_ = 0;
    // ESC stands only at the front of the marker, so a failed match can restart at this byte and
    // nowhere earlier.
    if (c == kPasteEnd.front()) {
      marker_seen_ = 1;
    } else {
      paste_character(std::string_view(&bytes[i], 1));
    }
  }
  return bytes.size();
}

void InputDecoder::paste_character(std::string_view byte) {
  // A character broken off by a byte that does not continue it is dropped, not that byte.
  if (!paste_partial_.empty() && !is_continuation(byte.front())) paste_partial_.clear();
  paste_partial_ += byte;
  const std::size_t length = utf8_length(static_cast<unsigned char>(paste_partial_.front()));
  if (length == 0) {
    paste_partial_.clear();
    return;
  }
  if (paste_partial_.size() < length) return;
  const std::optional<char32_t> code = utf8_code_point(paste_partial_);
  paste_partial_.clear();
  // Past the limit characters are discarded, but paste_bytes still looks for the end marker, so
  // the rest of a long paste does not turn into keys.
  if (!code || paste_.size() >= kPasteLimit) return;
  if (*code < 0x20) {
    if (*code != static_cast<char32_t>(kEscape)) paste_ += static_cast<char>(*code);
  } else if (const unsigned char cp437 = unicode_to_cp437(*code); cp437 != 0) {
    paste_ += static_cast<char>(cp437);
  }
}

void InputDecoder::end_paste(std::deque<InputEvent>& out) {
  InputEvent event;
  event.kind = InputEvent::Kind::kPaste;
  // The exchange leaves paste_ empty for the next paste. A paste without characters still gives an
  // event.
  event.paste = std::exchange(paste_, {});
  out.push_back(std::move(event));
  in_paste_ = false;
  paste_partial_.clear();
  marker_seen_ = 0;
}

void InputDecoder::sgr_mouse(std::string_view parameters, bool released, Clock::time_point now,
                             std::deque<InputEvent>& out) {
  std::array<int, 3> numbers{};  // button, column, row
  std::size_t field = 0;
  for (const char c : parameters) {
    if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing int.
      numbers[field] = std::min(numbers[field] * 10 + (c - '0'), 100000);
    } else if (c == ';' && field + 1 < numbers.size()) {
      ++field;
    } else {
      return;  // not a report
    }
  }
  // A report needs all three fields; an empty one counts as 0.
  if (field != 2) return;
  // Reports count cells from 1 and events from 0: 0;10;5 becomes column 9, row 4.
  mouse_report(numbers[0], numbers[1] - 1, numbers[2] - 1, released, now, out);
}

void InputDecoder::x10_mouse(std::string_view report, Clock::time_point now,
                             std::deque<InputEvent>& out) {
  constexpr int kOffset = 32;
  constexpr int kReleased = 3;
  // Without the cast, bytes above 0x7f would be negative where char is signed. The bytes 20 2A 25
  // (hex) give button 0, column 9, row 4.
  const int button = static_cast<unsigned char>(report[0]) - kOffset;
  const int column = static_cast<unsigned char>(report[1]) - kOffset - 1;
  const int row = static_cast<unsigned char>(report[2]) - kOffset - 1;
  const bool plain = (button & ~kReleased) == 0;  // neither motion nor wheel
  if (plain && (button & kReleased) == kReleased) {
    // Button 0 gets the release past the first-button test in mouse_report.
    mouse_report(0, column, row, true, now, out);  // X10 does not say which button went up
  } else {
    mouse_report(button, column, row, false, now, out);
  }
}

void InputDecoder::mouse_report(int button, int column, int row, bool released,
                                Clock::time_point now, std::deque<InputEvent>& out) {
  constexpr int kMotion = 32;
  constexpr int kWheel = 64;
  constexpr int kButtonBits = 3;
  constexpr int kNoButton = 3;
  InputEvent event;
  event.kind = InputEvent::Kind::kMouse;
  event.mouse.row = row;
  event.mouse.column = column;
  // The low two bits are the button, or the direction once the wheel bit is set: 64 is up, 65 is
  // down. That is why the wheel is tested first.
  const int which = button & kButtonBits;
  if ((button & kWheel) != 0) {
    if (released) return;
    event.mouse.action = (which & 1) == 0 ? MouseAction::kWheelUp : MouseAction::kWheelDown;
  } else if ((button & kMotion) != 0) {
    // 32 is motion with the first button held and 35 motion with none; both are moves.
    if (which != 0 && which != kNoButton) return;  // dragging with another button
    event.mouse.action = MouseAction::kMove;
  } else if (which != 0) {
    return;  // only the first button presses
  } else if (released) {
    event.mouse.action = MouseAction::kRelease;
  } else {
    // A press that already counted as 2 cannot pair again: presses on one cell at 0, 300 and 500
    // ms count 1, 2 and 1.
    const bool again = last_press_.clicks == 1 && last_press_.row == row &&
                       last_press_.column == column && now - last_press_.time <= kDoubleClickTime;
    last_press_ = {row, column, again ? 2 : 1, now};
    event.mouse.action = MouseAction::kPress;
    event.mouse.clicks = last_press_.clicks;
  }
  out.push_back(event);
}

}  // namespace forms
