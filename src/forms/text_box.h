#pragma once
// A single-line text box: up to 32,767 bytes of any value, edited at the caret in insert
// or overwrite mode (Insert switches), scrolled sideways to keep the caret in view.

#include "forms/control.h"

namespace forms {

class TextBox : public Control {
 public:
  TextBox(Form& form, const ControlDescription& description);

  dos::Text text() const override { return dos::Text(text_); }
  // Puts the caret at the start.
  void set_text(const dos::Text& text) override;
  std::size_t caret_position() const override { return caret_; }
  void set_caret_position(long position) override;
  bool overwrite() const { return overwrite_; }
  std::size_t scroll() const { return scroll_; }

  void draw(Canvas& canvas, bool focused) const override;
  bool key(const KeyEvent& key) override;
  void mouse_press(int row, int column) override;
  PasteResult paste(std::string_view bytes) override;

 private:
  void keep_caret_in_view();

  std::string text_;
  std::size_t caret_ = 0;
  std::size_t scroll_ = 0;  // the first byte shown
  bool overwrite_ = false;
};

}  // namespace forms
