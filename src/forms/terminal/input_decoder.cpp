#include "forms/terminal/input_decoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "forms/codepage.h"

namespace forms {

namespace {

constexpr wint_t kEscape = 27;
constexpr wint_t kCtrlC = 3;

constexpr std::array<std::pair<int, Key>, 15> kFunctionKeys = {{
    {KEY_BTAB, Key::kBackTab},
    {KEY_ENTER, Key::kEnter},
    {KEY_BACKSPACE, Key::kBackspace},
    {KEY_DC, Key::kDelete},
    {KEY_IC, Key::kInsert},
    {KEY_HOME, Key::kHome},
    {KEY_END, Key::kEnd},
    {KEY_LEFT, Key::kLeft},
    {KEY_RIGHT, Key::kRight},
    {KEY_UP, Key::kUp},
    {KEY_DOWN, Key::kDown},
    {KEY_PPAGE, Key::kPageUp},
    {KEY_NPAGE, Key::kPageDown},
    {KEY_A1, Key::kHome},  // the keypad's corners
    {KEY_C1, Key::kEnd},
}};

constexpr std::array<std::pair<wint_t, Key>, 6> kControlCharacters = {{
    {L'\t', Key::kTab},
    {L'\r', Key::kEnter},
    {L'\n', Key::kEnter},
    {kEscape, Key::kEsc},
    {127, Key::kBackspace},
    {8, Key::kBackspace},
}};

InputEvent key_event(Key key, unsigned char ch = 0) {
  InputEvent event;
  event.kind = InputEvent::Kind::kKey;
  event.key = {key, ch};
  return event;
}

std::optional<Key> function_key(wint_t code) {
  for (const auto& [curses_key, key] : kFunctionKeys) {
    if (static_cast<wint_t>(curses_key) == code) return key;
  }
  return std::nullopt;
}

std::optional<Key> control_key(wint_t code) {
  for (const auto& [character, key] : kControlCharacters) {
    if (character == code) return key;
  }
  return std::nullopt;
}

bool is_access_letter(const RawInput& item) {
  if (item.function_key) return false;
  const wint_t c = item.code;
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

// The length of the introducer of a mouse report at items[i] (curses turns ESC [ < into
// KEY_MOUSE, its mouse key, when it knows it), 0 when none starts there.
std::size_t mouse_report_introducer(const std::vector<RawInput>& items, std::size_t i) {
  if (items[i].function_key) return items[i].code == static_cast<wint_t>(KEY_MOUSE) ? 1 : 0;
  const bool escape_bracket_less = items[i].code == kEscape && i + 2 < items.size() &&
                                   !items[i + 1].function_key && items[i + 1].code == L'[' &&
                                   !items[i + 2].function_key && items[i + 2].code == L'<';
  return escape_bracket_less ? 3 : 0;
}

}  // namespace

void InputDecoder::decode(const std::vector<RawInput>& fresh, Clock::time_point now,
                          std::deque<InputEvent>& out) {
  std::vector<RawInput> items = std::exchange(unfinished_, {});
  items.insert(items.end(), fresh.begin(), fresh.end());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const RawInput& item = items[i];
    if (const std::size_t introducer = mouse_report_introducer(items, i); introducer != 0) {
      i = decode_mouse(items, i, introducer, now, out) - 1;
      continue;
    }
    if (item.function_key) {
      if (const auto key = function_key(item.code)) out.push_back(key_event(*key));
      continue;
    }
    if (item.code == kEscape && i + 1 < items.size() && is_access_letter(items[i + 1])) {
      out.push_back(key_event(Key::kAlt, static_cast<unsigned char>(items[i + 1].code)));
      ++i;
      continue;
    }
    if (item.code == kCtrlC) {
      InputEvent event;
      event.kind = InputEvent::Kind::kBreak;
      out.push_back(event);
    } else if (const auto key = control_key(item.code)) {
      out.push_back(key_event(*key));
    } else if (item.code >= 32) {
      const unsigned char byte = unicode_to_cp437(static_cast<char32_t>(item.code));
      if (byte != 0) out.push_back(key_event(Key::kChar, byte));
    }
  }
}

std::size_t InputDecoder::decode_mouse(const std::vector<RawInput>& items, std::size_t start,
                                       std::size_t introducer, Clock::time_point now,
                                       std::deque<InputEvent>& out) {
  constexpr std::size_t kLongestReport = 24;
  std::array<int, 3> numbers{};  // button, column, row
  std::size_t field = 0;
  for (std::size_t i = start + introducer; i < items.size(); ++i) {
    const RawInput& item = items[i];
    const wint_t c = item.code;
    if (item.function_key || i - start > kLongestReport) return i;  // not a report: skip it
    if (c >= L'0' && c <= L'9') {
      numbers[field] = std::min(numbers[field] * 10 + static_cast<int>(c - L'0'), 100000);
    } else if (c == L';' && field + 1 < numbers.size()) {
      ++field;
    } else if ((c == L'M' || c == L'm') && field == 2) {
      mouse_report(numbers[0], numbers[1] - 1, numbers[2] - 1, c == L'm', now, out);
      return i + 1;
    } else {
      return i + 1;
    }
  }
  unfinished_.assign(items.begin() + static_cast<std::ptrdiff_t>(start), items.end());
  return items.size();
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
  const int which = button & kButtonBits;
  if ((button & kWheel) != 0) {
    if (released) return;
    event.mouse.action = (which & 1) == 0 ? MouseAction::kWheelUp : MouseAction::kWheelDown;
  } else if ((button & kMotion) != 0) {
    if (which != 0 && which != kNoButton) return;  // dragging with another button
    event.mouse.action = MouseAction::kMove;
  } else if (which != 0) {
    return;  // only the first button presses
  } else if (released) {
    event.mouse.action = MouseAction::kRelease;
  } else {
    const bool again = last_press_.clicks == 1 && last_press_.row == row &&
                       last_press_.column == column && now - last_press_.time <= kDoubleClickTime;
    last_press_ = {row, column, again ? 2 : 1, now};
    event.mouse.action = MouseAction::kPress;
    event.mouse.clicks = last_press_.clicks;
  }
  out.push_back(event);
}

}  // namespace forms
