/*
 * Edits one line of bytes through a caret and a scroll offset, both counted in bytes from the
 * start of the text. Keys, pastes, clicks and caret requests move the caret and then bring the
 * offset after it, so that drawing can place the caret by subtracting one from the other. The
 * caret may stand one past the last byte, where typing appends.
 */
#include "forms/text_box.h"

#include <algorithm>

#include "dos/error.h"
#include "forms/paste.h"

namespace forms {

TextBox::TextBox(Form& form, const ControlDescription& description)
    : Control(form, description), text_(description.caption.bytes()) {}

void TextBox::set_text(const dos::Text& text) {
  text_ = text.bytes();
  caret_ = 0;
  scroll_ = 0;
}

// A negative position raises an error, and one past the end is brought back to it: 10 in a text of
// 4 bytes gives 4.
void TextBox::set_caret_position(long position) {
  if (position < 0) dos::raise(dos::ErrorCode::kIllegalFunctionCall);
  caret_ = std::min(static_cast<std::size_t>(position), text_.size());
  keep_caret_in_view();
}

// Scrolls no further than needed. With width 10 and offset 0, a caret at 10 moves the offset to 1
// and shows in the last cell, 9. The width counts as at least 1, since 0 would put the offset
// beyond the caret.
void TextBox::keep_caret_in_view() {
  const auto width = static_cast<std::size_t>(std::max(1, area().width));
  if (caret_ < scroll_) scroll_ = caret_;
  if (caret_ >= scroll_ + width) scroll_ = caret_ - width + 1;
}

void TextBox::draw(Canvas& canvas, bool focused) const {
  const Rect cells = area();
  canvas.fill(0, 0, cells.height, cells.width, foreground(), background());
  const std::string_view shown = std::string_view(text_).substr(
      std::min(scroll_, text_.size()), static_cast<std::size_t>(cells.width));
  canvas.put_text(0, 0, shown, foreground(), background());
  if (focused) canvas.set_caret(0, static_cast<int>(caret_ - scroll_));
}

bool TextBox::key(const KeyEvent& key) {
  switch (key.key) {
    case Key::kChar:
      // Overwriting leaves the length alone, so it still works in a full text; at the end of the
      // text there is no byte to replace and the key inserts.
      if (overwrite_ && caret_ < text_.size()) {
        text_[caret_] = static_cast<char>(key.ch);
      } else if (text_.size() < dos::kTextMax) {
        text_.insert(caret_, 1, static_cast<char>(key.ch));
      } else {
        return true;  // full: the byte is refused
      }
      ++caret_;
      break;
    case Key::kInsert:
      overwrite_ = !overwrite_;
      break;
    case Key::kLeft:
      if (caret_ > 0) --caret_;
      break;
    case Key::kRight:
      if (caret_ < text_.size()) ++caret_;
      break;
    case Key::kHome:
      caret_ = 0;
      break;
    case Key::kEnd:
      caret_ = text_.size();
      break;
    case Key::kBackspace:
      if (caret_ > 0) text_.erase(--caret_, 1);
      break;
    case Key::kDelete:
      if (caret_ < text_.size()) text_.erase(caret_, 1);
      break;
    default:
      return false;
  }
  keep_caret_in_view();
  return true;
}

PasteResult TextBox::paste(std::string_view bytes) {
  const PasteResult result = insert_pasted(text_, caret_, single_line_paste(bytes));
  keep_caret_in_view();
  return result;
}

void TextBox::mouse_press(int, int column) {
  // The column counts from the first byte shown: with offset 5, column 3 puts the caret at 8, or
  // at the end of a shorter text.
  caret_ = std::min(scroll_ + static_cast<std::size_t>(std::max(0, column)), text_.size());
  keep_caret_in_view();
}

}  // namespace forms
