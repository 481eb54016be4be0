// The status line: the screen's last row, below the windows. The top visible form that
// declares one says what it shows, afresh after each input, unless a handler set the text
// since then. It is drawn with the windows and leaves the screen with them.
#include "forms/runtime.h"

namespace forms {

namespace {

constexpr unsigned char kStatusForeground = 0;  // black
constexpr unsigned char kStatusBackground = 3;  // on cyan

}  // namespace

void Runtime::set_status_line(const dos::Text& text) {
  status_line_ = text;
  status_line_set_ = true;
}

void Runtime::refresh_status_line() {
  if (status_line_set_) return;
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
    const Form& form = **it;
    if (!form.visible() || !form.description().status_line) continue;
    status_line_ = form.description().status_line(*this);
    return;
  }
  status_line_ = dos::Text();
}

void Runtime::draw_status_line() {
  if (status_line_.empty()) return;
  const int row = visible_rows() - 1;
  screen_.fill(row, 0, 1, kScreenColumns, Cell{' ', kStatusForeground, kStatusBackground});
  screen_.put_text(row, 1, status_line_.view(), kStatusForeground, kStatusBackground);
}

}  // namespace forms
