// Kept apart from the backend: <term.h> defines a macro for every terminfo capability.
#include "forms/terminal/terminal_check.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "dos/printable.h"

namespace forms {

namespace {

// The terminfo capabilities of the keys the run time knows.
struct TerminfoKey {
  const char* capability;
  KeyEvent key;
};
constexpr std::array<TerminfoKey, 16> kTerminfoKeys = {{
    {"kcuu1", {Key::kUp, 0}},
    {"kcud1", {Key::kDown, 0}},
    {"kcub1", {Key::kLeft, 0}},
    {"kcuf1", {Key::kRight, 0}},
    {"khome", {Key::kHome, 0}},
    {"kend", {Key::kEnd, 0}},
    {"kich1", {Key::kInsert, 0}},
    {"kdch1", {Key::kDelete, 0}},
    {"kpp", {Key::kPageUp, 0}},
    {"knp", {Key::kPageDown, 0}},
    {"kcbt", {Key::kBackTab, 0}},
    {"kent", {Key::kEnter, 0}},
    {"ka1", {Key::kHome, 0}},
    {"kc1", {Key::kEnd, 0}},  // the keypad's corners
    {"ka3", {Key::kPageUp, 0}},
    {"kc3", {Key::kPageDown, 0}},
}};
constexpr int kTerminfoFunctionKeys = 12;  // kf1 to kf12

// Needs the entry that setupterm loaded. tigetstr answers null for a capability the entry lacks
// and (char*)-1 for a name that is not a string capability; both come back as nullopt. The value
// is copied because the original belongs to the loaded entry.
std::optional<std::string> terminfo_string(const std::string& capability) {
  const char* value = tigetstr(capability.c_str());
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::nullopt;
  return std::string(value);
}

// Runs between setupterm and del_curterm. Capabilities the entry lacks are skipped, so the result
// may be empty, and one key may appear under several spellings, as kHome does through khome and
// ka1.
std::vector<KeySpelling> terminfo_keys() {
  std::vector<KeySpelling> keys;
  for (const TerminfoKey& entry : kTerminfoKeys) {
    if (auto bytes = terminfo_string(entry.capability)) keys.push_back({*bytes, entry.key});
  }
  for (int n = 1; n <= kTerminfoFunctionKeys; ++n) {
    if (auto bytes = terminfo_string("kf" + std::to_string(n))) {
      // The number travels in the event: for n = 5 the bytes of kf5 are paired with kFunction and
      // 5.
      keys.push_back({*bytes, KeyEvent{Key::kFunction, static_cast<unsigned char>(n)}});
    }
  }
  return keys;
}

[[noreturn]] void unusable(const std::string& reason) {
  throw std::runtime_error(reason);
}

}  // namespace

std::vector<KeySpelling> check_terminal() {
  if (::isatty(STDIN_FILENO) == 0) {
    unusable("standard input is not a terminal");
  }
  if (::isatty(STDOUT_FILENO) == 0) {
    unusable("standard output is not a terminal");
  }
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') unusable("no terminal type is set (TERM)");
  int error = 0;
  // Passing a place for the error makes setupterm return on failure; with a null pointer it would
  // print a message and exit the program.
  if (setupterm(type, STDOUT_FILENO, &error) != OK) {
    unusable("the terminal type " + dos::printable(type) + " is not known");
  }
  const bool addressable = terminfo_string("cup").has_value();
  std::vector<KeySpelling> keys = terminfo_keys();
  // Everything wanted from the entry has been copied by now. Freeing it before the cursor test
  // releases it on the throwing path too.
  del_curterm(cur_term);
  if (!addressable) {
    unusable("the terminal type " + dos::printable(type) +
             " cannot place the cursor; set TERM to the type of your terminal");
  }
  return keys;
}

}  // namespace forms
