#pragma once
// A drive list: a one-line box showing one drive, whose list of every existing drive (A to
// Z, "C:" for each; a label would follow in square brackets) drops down below it. Its
// value, text(), is the line shown; it starts on the DOS current drive.
//
// Keys: Down, Up, Enter or Space drop the list down; there Up, Down, PgUp, PgDn, Home and
// End move the highlight, Enter takes the highlighted drive and Esc closes the list.
// Mouse: a press on the box drops the list down or closes it, a press on a line takes
// that drive. Taking another drive than the one shown reports kChange; setting the value
// by set_text() does not.

#include <vector>

#include "forms/control.h"

namespace forms {

class DriveList : public Control {
 public:
  DriveList(Form& form, const ControlDescription& description);

  dos::Text text() const override;
  // Shows the drive named by the first letter of the text (any case); raises 68 "Device
  // unavailable" when no such drive exists.
  void set_text(const dos::Text& text) override;
  dos::Text item(long index) const override;
  std::size_t item_count() const override { return lines_.size(); }
  long list_index() const override { return shown_; }
  bool dropped_down() const { return dropped_; }

  void draw(Canvas& canvas, bool focused) const override;
  bool key(const KeyEvent& key) override;
  void mouse_press(int row, int column) override;
  void wheel(int rows) override;
  void focus_lost() override { dropped_ = false; }
  Rect popup_area() const override;
  void draw_popup(Canvas& canvas) const override;

 private:
  int popup_rows() const;
  void drop_down();
  void move_highlight(long to);
  void take(long index);

  std::vector<dos::Text> lines_;
  std::vector<char> letters_;
  long shown_ = 0;
  bool dropped_ = false;
  long highlight_ = 0;
  long popup_top_ = 0;  // the first line shown in the dropped-down list
};

}  // namespace forms
