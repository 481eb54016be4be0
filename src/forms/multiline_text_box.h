#pragma once
// A multi-line text box: lines separated by CR LF, each wrapped at the box's width; every
// byte is kept as given, NUL included. The caret never stands between a CR and its LF;
// the view scrolls to keep the caret's row in sight.

#include <vector>

#include "forms/control.h"

namespace forms {

class MultiLineTextBox : public Control {
 public:
  // One row on the screen: bytes [start, start + length) of the text.
  struct Row {
    std::size_t start = 0;
    std::size_t length = 0;
    bool ends_line = false;  // the last row of its line (not continued by wrapping)
  };

  MultiLineTextBox(Form& form, const ControlDescription& description);

  dos::Text text() const override { return dos::Text(text_); }
  void set_text(const dos::Text& text) override;
  std::size_t caret_position() const override { return caret_; }
  void set_caret_position(long position) override;
  void set_mark(std::size_t start, std::size_t length) override;
  std::size_t top_row() const { return top_row_; }
  std::vector<Row> rows() const;

  void draw(Canvas& canvas, bool focused) const override;
  bool key(const KeyEvent& key) override;
  void mouse_press(int row, int column) override;
  void wheel(int rows) override;
  PasteResult paste(std::string_view bytes) override;

 private:
  bool crlf_at(std::size_t position) const;
  std::size_t row_of(const std::vector<Row>& rows, std::size_t position) const;
  // The position in row index at the given column (clamped to the row).
  static std::size_t position_in(const Row& row, std::size_t column);
  void move_rows(long delta);
  void insert(std::string_view bytes);
  void keep_caret_in_view();

  std::string text_;
  std::size_t caret_ = 0;
  std::size_t top_row_ = 0;
  bool overwrite_ = false;
  std::size_t mark_start_ = 0;
  std::size_t mark_length_ = 0;
};

}  // namespace forms
