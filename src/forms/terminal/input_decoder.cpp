#include "forms/terminal/input_decoder.h"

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

}  // namespace

void InputDecoder::decode(const std::vector<RawInput>& items, Clock::time_point now,
                          std::deque<InputEvent>& out) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const RawInput& item = items[i];
    if (item.function_key) {
      if (item.code == static_cast<wint_t>(KEY_MOUSE)) {
        decode_mouse(item.mouse, now, out);
      } else if (const auto key = function_key(item.code)) {
        out.push_back(key_event(*key));
      }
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

void InputDecoder::decode_mouse(const MEVENT& mouse, Clock::time_point now,
                                std::deque<InputEvent>& out) {
  InputEvent event;
  event.kind = InputEvent::Kind::kMouse;
  event.mouse.row = mouse.y;
  event.mouse.column = mouse.x;
  const mmask_t state = mouse.bstate;
  if ((state & BUTTON4_PRESSED) != 0) {
    event.mouse.action = MouseAction::kWheelUp;
  } else if ((state & BUTTON5_PRESSED) != 0) {
    event.mouse.action = MouseAction::kWheelDown;
  } else if ((state & REPORT_MOUSE_POSITION) != 0) {
    event.mouse.action = MouseAction::kMove;
  } else if ((state & (BUTTON1_PRESSED | BUTTON1_CLICKED)) != 0) {
    const bool again = last_press_.clicks == 1 && last_press_.row == mouse.y &&
                       last_press_.column == mouse.x && now - last_press_.time <= kDoubleClickTime;
    last_press_ = {mouse.y, mouse.x, again ? 2 : 1, now};
    event.mouse.action = MouseAction::kPress;
    event.mouse.clicks = last_press_.clicks;
    out.push_back(event);
    if ((state & BUTTON1_CLICKED) == 0) return;
    event.mouse.action = MouseAction::kRelease;  // a click that curses merged
    event.mouse.clicks = 1;
  } else if ((state & BUTTON1_RELEASED) != 0) {
    event.mouse.action = MouseAction::kRelease;
  } else {
    return;  // other buttons
  }
  out.push_back(event);
}

}  // namespace forms
