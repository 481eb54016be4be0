/*
 * Edits, wraps and draws a text held as one byte string, with the caret and the mark as byte
 * offsets into it and the view as the index of its top row. No layout is stored: rows() works it
 * out afresh from the text and the box's width, and row_of() and position_in() turn offsets into
 * rows and back. Row numbers therefore hold only until the text or the width changes. Keys and
 * pastes end by bringing the caret into view, while the wheel moves the view alone.
 */
#include "forms/multiline_text_box.h"

#include <algorithm>

#include "dos/error.h"
#include "forms/paste.h"

namespace forms {

MultiLineTextBox::MultiLineTextBox(Form& form, const ControlDescription& description)
    : Control(form, description), text_(description.caption.bytes()) {}

// Offsets into the old text may lie past the end of the new one, so they are reset. mark_start_
// can stay, as a mark of length 0 covers nothing.
void MultiLineTextBox::set_text(const dos::Text& text) {
  text_ = text.bytes();
  caret_ = 0;
  top_row_ = 0;
  mark_length_ = 0;
}

void MultiLineTextBox::set_mark(std::size_t start, std::size_t length) {
  mark_start_ = std::min(start, text_.size());
  // The start is clamped first, so this subtraction cannot wrap: in 10 bytes, start 8 and length 5
  // mark the last 2.
  mark_length_ = std::min(length, text_.size() - mark_start_);
}

void MultiLineTextBox::set_caret_position(long position) {
  if (position < 0) dos::raise(dos::ErrorCode::kIllegalFunctionCall);
  caret_ = std::min(static_cast<std::size_t>(position), text_.size());
  // Between a CR and its LF the caret steps back before the CR: in "a\r\nb", position 2 becomes 1.
  if (caret_ > 0 && crlf_at(caret_ - 1)) --caret_;
  keep_caret_in_view();
}

bool MultiLineTextBox::crlf_at(std::size_t position) const {
  return position + 1 < text_.size() && text_[position] == '\r' && text_[position + 1] == '\n';
}

std::vector<MultiLineTextBox::Row> MultiLineTextBox::rows() const {
  const auto width = static_cast<std::size_t>(std::max(1, area().width));
  std::vector<Row> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text_.find(dos::kCrLf, start);
    const bool last_line = end == std::string::npos;
    if (last_line) end = text_.size();
    std::size_t offset = start;
    // The body runs once even for an empty line, so the result has at least one row, which
    // row_of() relies on. At width 5, "abcdefg\r\nhi" gives (0, 5), (5, 2) and (9, 2), the last
    // two ending their lines.
    do {
      const std::size_t length = std::min(width, end - offset);
      out.push_back(Row{offset, length, offset + length == end});
      offset += length;
    } while (offset < end);
    if (last_line) break;
    start = end + 2;
  }
  return out;
}

std::size_t MultiLineTextBox::row_of(const std::vector<Row>& rows, std::size_t position) const {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const std::size_t end = row.start + row.length;
    // The offset where a line wraps belongs to the row below; the end of a line belongs to the row
    // that ends it.
    if (position >= row.start && (position < end || (position == end && row.ends_line))) {
      return i;
    }
  }
  return rows.size() - 1;
}

std::size_t MultiLineTextBox::position_in(const Row& row, std::size_t column) {
  // A wrapped row's end is the next row's start; stop one byte short of it.
  const std::size_t last = row.ends_line || row.length == 0 ? row.length : row.length - 1;
  return row.start + std::min(column, last);
}

// The column is taken from the caret at each call, so passing through a short row loses the old
// column.
void MultiLineTextBox::move_rows(long delta) {
  const std::vector<Row> all = rows();
  const std::size_t current = row_of(all, caret_);
  const std::size_t column = caret_ - all[current].start;
  const long target =
      std::clamp(static_cast<long>(current) + delta, 0L, static_cast<long>(all.size()) - 1);
  caret_ = position_in(all[static_cast<std::size_t>(target)], column);
}

void MultiLineTextBox::keep_caret_in_view() {
  const std::size_t row = row_of(rows(), caret_);
  const auto height = static_cast<std::size_t>(std::max(1, area().height));
  if (row < top_row_) top_row_ = row;
  // With height 3 and the caret in row 5, the top row becomes 3 and the caret's row the last in
  // view.
  if (row >= top_row_ + height) top_row_ = row - height + 1;
}

void MultiLineTextBox::insert(std::string_view bytes) {
  if (text_.size() + bytes.size() > dos::kTextMax) return;  // full: refused
  text_.insert(caret_, bytes);
  caret_ += bytes.size();
}

void MultiLineTextBox::draw(Canvas& canvas, bool focused) const {
  const Rect cells = area();
  canvas.fill(0, 0, cells.height, cells.width, foreground(), background());
  const std::vector<Row> all = rows();
  for (int r = 0; r < cells.height; ++r) {
    const std::size_t index = top_row_ + static_cast<std::size_t>(r);
    if (index >= all.size()) break;
    const Row& row = all[index];
    canvas.put_text(r, 0, std::string_view(text_).substr(row.start, row.length), foreground(),
                    background());
    // The marked bytes of the row, in reverse colours.
    const std::size_t from = std::max(row.start, mark_start_);
    const std::size_t to = std::min(row.start + row.length, mark_start_ + mark_length_);
    if (from < to) {
      canvas.put_text(r, static_cast<int>(from - row.start),
                      std::string_view(text_).substr(from, to - from), background(), foreground());
    }
  }
  if (focused) {
    const std::size_t row = row_of(all, caret_);
    // After a full last row, the caret's column equals the width; it is drawn on the last cell
    // instead.
    const int column = std::min(static_cast<int>(caret_ - all[row].start), cells.width - 1);
    canvas.set_caret(static_cast<int>(row) - static_cast<int>(top_row_), column);
  }
}

bool MultiLineTextBox::key(const KeyEvent& key) {
  mark_length_ = 0;
  const long page = std::max(1, area().height);
  switch (key.key) {
    case Key::kChar:
      // Before a line end or at the end of the text, overwriting inserts instead, so a CR LF is
      // not broken.
      if (overwrite_ && caret_ < text_.size() && !crlf_at(caret_)) {
        text_[caret_++] = static_cast<char>(key.ch);
      } else {
        insert(std::string_view(reinterpret_cast<const char*>(&key.ch), 1));
      }
      break;
    case Key::kEnter:
      insert(dos::kCrLf);
      break;
    case Key::kInsert:
      overwrite_ = !overwrite_;
      break;
    case Key::kLeft:
      if (caret_ >= 2 && crlf_at(caret_ - 2)) {
        caret_ -= 2;
      } else if (caret_ > 0) {
        --caret_;
      }
      break;
    case Key::kRight:
      if (crlf_at(caret_)) {
        caret_ += 2;
      } else if (caret_ < text_.size()) {
        ++caret_;
      }
      break;
    case Key::kUp:
      move_rows(-1);
      break;
    case Key::kDown:
      move_rows(1);
      break;
    case Key::kPageUp:
      move_rows(-page);
      break;
    case Key::kPageDown:
      move_rows(page);
      break;
    case Key::kHome: {
      const std::vector<Row> all = rows();
      caret_ = all[row_of(all, caret_)].start;
      break;
    }
    case Key::kEnd: {
      const std::vector<Row> all = rows();
      // The text's size is at least any row's length, so position_in() clamps it to the row's last
      // caret position.
      caret_ = position_in(all[row_of(all, caret_)], text_.size());
      break;
    }
    case Key::kBackspace:
      if (caret_ >= 2 && crlf_at(caret_ - 2)) {
        caret_ -= 2;
        text_.erase(caret_, 2);
      } else if (caret_ > 0) {
        text_.erase(--caret_, 1);
      }
      break;
    case Key::kDelete:
      // At the end of the text the count is 0 and nothing is erased.
      text_.erase(caret_, crlf_at(caret_) ? 2 : (caret_ < text_.size() ? 1 : 0));
      break;
    default:
      return false;
  }
  keep_caret_in_view();
  return true;
}

void MultiLineTextBox::mouse_press(int row, int column) {
  mark_length_ = 0;
  const std::vector<Row> all = rows();
  const std::size_t index =
      std::min(top_row_ + static_cast<std::size_t>(std::max(0, row)), all.size() - 1);
  caret_ = position_in(all[index], static_cast<std::size_t>(std::max(0, column)));
}

PasteResult MultiLineTextBox::paste(std::string_view bytes) {
  mark_length_ = 0;
  // Unlike insert(), which refuses what does not fit whole, this takes the part that has room.
  const PasteResult result = insert_pasted(text_, caret_, multi_line_paste(bytes));
  keep_caret_in_view();
  return result;
}

void MultiLineTextBox::wheel(int delta) {
  const long last = static_cast<long>(rows().size()) - 1;
  // The caret stays put, so its row may leave the view until the next key or paste.
  top_row_ = static_cast<std::size_t>(
      std::clamp(static_cast<long>(top_row_) + delta, 0L, std::max(0L, last)));
}

}  // namespace forms
