// The spellings of keys that terminals commonly send, whatever their terminfo entry says:
// xterm and its followers in both cursor-key modes, vt220, rxvt, screen and tmux, and the
// Linux console. Sequences with modifiers are looked up without them (see the decoder).
#include "forms/terminal/input_decoder.h"

namespace forms {

namespace {

KeySpelling plain(std::string bytes, Key key) {
  return KeySpelling{std::move(bytes), KeyEvent{key, 0}};
}

KeySpelling function(std::string bytes, int number) {
  return KeySpelling{std::move(bytes),
                     KeyEvent{Key::kFunction, static_cast<unsigned char>(number)}};
}

std::vector<KeySpelling> make_common_spellings() {
  std::vector<KeySpelling> spellings = {
      plain("\x1b[H", Key::kHome),
      plain("\x1bOH", Key::kHome),
      plain("\x1b[1~", Key::kHome),
      plain("\x1b[7~", Key::kHome),
      plain("\x1b[F", Key::kEnd),
      plain("\x1bOF", Key::kEnd),
      plain("\x1b[4~", Key::kEnd),
      plain("\x1b[8~", Key::kEnd),
      plain("\x1b[2~", Key::kInsert),
      plain("\x1b[3~", Key::kDelete),
      plain("\x1b[5~", Key::kPageUp),
      plain("\x1b[6~", Key::kPageDown),
      plain("\x1b[Z", Key::kBackTab),
      plain("\x1b\t", Key::kBackTab),  // the Linux console's Shift+Tab
      plain("\x1bOM", Key::kEnter),    // the keypad's Enter in application mode
  };
  // Arrows: normal and application cursor keys, rxvt's Shift (ESC [ a) and Ctrl (ESC O a).
  constexpr std::string_view kArrowFinals = "ABCD";
  constexpr Key kArrows[] = {Key::kUp, Key::kDown, Key::kRight, Key::kLeft};
  for (std::size_t i = 0; i < kArrowFinals.size(); ++i) {
    const char final_byte = kArrowFinals[i];
    const char lower = static_cast<char>(final_byte - 'A' + 'a');
    for (const std::string& prefix : {std::string("\x1b["), std::string("\x1bO")}) {
      spellings.push_back(plain(prefix + final_byte, kArrows[i]));
      spellings.push_back(plain(prefix + lower, kArrows[i]));
    }
  }
  // F1 to F4: xterm's SS3 P to S (ESC [ P with modifiers), vt220's and rxvt's ESC [ 11 ~ to
  // 14 ~, the Linux console's ESC [ [ A to D (and E for F5).
  for (int n = 1; n <= 4; ++n) {
    const char letter = static_cast<char>('P' + n - 1);
    spellings.push_back(function(std::string("\x1bO") + letter, n));
    spellings.push_back(function(std::string("\x1b[") + letter, n));
    spellings.push_back(function("\x1b[" + std::to_string(10 + n) + "~", n));
    spellings.push_back(function(std::string("\x1b[[") + static_cast<char>('A' + n - 1), n));
  }
  spellings.push_back(function("\x1b[[E", 5));
  // F5 to F12 share their numbers in every family.
  constexpr int kTildeNumbers[] = {15, 17, 18, 19, 20, 21, 23, 24};
  for (int n = 5; n <= 12; ++n) {
    spellings.push_back(function("\x1b[" + std::to_string(kTildeNumbers[n - 5]) + "~", n));
  }
  return spellings;
}

}  // namespace

const std::vector<KeySpelling>& common_key_spellings() {
  static const std::vector<KeySpelling> spellings = make_common_spellings();
  return spellings;
}

}  // namespace forms
