#include "forms/terminal/screen_repaint.h"

#include <curses.h>
#include <term.h>

#include <cwchar>
#include <tuple>
#include <utility>

#include "forms/codepage.h"

namespace forms {

namespace {

// Where curses' output functions put their bytes while a paint is built.
std::string* g_bytes = nullptr;

int keep_byte(int byte) {
  if (g_bytes != nullptr) g_bytes->push_back(static_cast<char>(byte));
  return byte;
}

int drop_byte(int byte) {
  return byte;
}

// A string capability of the terminal; empty when it has none.
std::string capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// The bytes that one of curses' output calls sends, appended to out.
template <typename Output>
void capture(std::string& out, Output output) {
  g_bytes = &out;
  output();
  g_bytes = nullptr;
}

// A capability's bytes as curses sends them, its padding worked out.
void put_capability(std::string& out, const std::string& value) {
  if (!value.empty()) capture(out, [&] { tputs(value.c_str(), 1, keep_byte); });
}

std::string expanded(const std::string& value) {
  std::string out;
  put_capability(out, value);
  return out;
}

// Every glyph of the code page takes one column, as the paint assumes.
bool glyphs_one_column_wide() {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t ch = cp437_to_unicode(static_cast<unsigned char>(byte));
    if (ch >= 0x10000 || ::wcwidth(static_cast<wchar_t>(ch)) != 1) return false;
  }
  return true;
}

void move_to(std::string& out, const std::string& address, int row, int column) {
  put_capability(out, tiparm(address.c_str(), row, column));
}

}  // namespace

ScreenRepaint::ScreenRepaint(bool utf8)
    : enter_alternate_(capability("smcup")), leave_alternate_(capability("rmcup")) {
  // Writing the last cell must not scroll: no automatic margin, or one that waits.
  const bool last_cell_safe = tigetflag("am") <= 0 || tigetflag("xenl") > 0;
  usable_ = utf8 && !enter_alternate_.empty() && !leave_alternate_.empty() &&
            !capability("cup").empty() && last_cell_safe && glyphs_one_column_wide();
  if (!usable_) return;
  enter_alternate_ = expanded(enter_alternate_);
  leave_alternate_ = expanded(leave_alternate_);
  // Curses believes normal attributes, its own colours and a visible cursor after leave().
  reset_attributes_ =
      expanded(capability("sgr0")) + expanded(capability("op")) + expanded(capability("cnorm"));
  scroll_region_ = capability("csr");
  address_ = capability("cup");
  if (tigetflag("bce") > 0) erase_to_end_ = expanded(capability("el"));
}

// A run of one glyph in the attributes set: blanks to the row's end are erased in their
// background where the terminal erases so.
void ScreenRepaint::put_run(std::string& out, char32_t ch, int count, bool to_row_end) const {
  constexpr int kShortestErase = 4;
  if (ch == U' ' && to_row_end && !erase_to_end_.empty() && count >= kShortestErase) {
    out += erase_to_end_;
    return;
  }
  for (int i = 0; i < count; ++i) append_utf8(out, ch);
}

std::string ScreenRepaint::leave() {
  std::string out;
  capture(out, [] { vid_puts(A_NORMAL, 0, nullptr, keep_byte); });
  out += leave_alternate_;
  return out;
}

// The bytes that take the terminal from one pair of attributes and colours to another, as
// curses sends them, worked out once: curses' parameterised strings cost more than the paint.
const std::string& ScreenRepaint::transition(const CursesColours& from, const CursesColours& to) {
  const auto key = std::make_tuple(from.attributes, from.pair, to.attributes, to.pair);
  auto found = transitions_.find(key);
  if (found != transitions_.end()) return found->second;
  std::string bytes;
  vid_puts(from.attributes, from.pair, nullptr, drop_byte);  // curses believes from
  capture(bytes, [&] { vid_puts(to.attributes, to.pair, nullptr, keep_byte); });
  return transitions_.emplace(key, std::move(bytes)).first->second;
}

const std::string& ScreenRepaint::row_start(int row) {
  if (row_starts_.size() <= static_cast<std::size_t>(row)) {
    row_starts_.resize(static_cast<std::size_t>(row) + 1);
  }
  std::string& start = row_starts_[static_cast<std::size_t>(row)];
  if (start.empty()) move_to(start, address_, row, 0);
  return start;
}

std::string ScreenRepaint::enter() const {
  std::string out = enter_alternate_;
  // The region may have been changed by the other program; setting it also homes the cursor.
  if (!scroll_region_.empty()) put_capability(out, tiparm(scroll_region_.c_str(), 0, LINES - 1));
  out += reset_attributes_;
  return out;
}

std::string ScreenRepaint::paint(const CellScreen& shown, int rows, const Palette& palette) {
  std::string out;
  const CursesColours normal{0, A_NORMAL};
  CursesColours current = normal;
  out.reserve(static_cast<std::size_t>(rows) * kScreenColumns * 3);
  for (int row = 0; row < rows; ++row) {
    out += row_start(row);
    for (int column = 0; column < kScreenColumns;) {
      const Cell& cell = shown.at(row, column);
      int run = 1;
      while (column + run < kScreenColumns && shown.at(row, column + run) == cell) ++run;
      const CursesColours colours = palette.colours(cell.fg, cell.bg);
      if (colours.attributes != current.attributes || colours.pair != current.pair) {
        out += transition(current, colours);
        current = colours;
      }
      put_run(out, cp437_to_unicode(cell.ch), run, column + run == kScreenColumns);
      column += run;
    }
  }
  out += transition(current, normal);
  vid_puts(A_NORMAL, 0, nullptr, drop_byte);  // as the terminal now is
  int cursor_row = 0;
  int cursor_column = 0;
  getyx(curscr, cursor_row, cursor_column);
  move_to(out, address_, cursor_row, cursor_column);
  return out;
}

}  // namespace forms
