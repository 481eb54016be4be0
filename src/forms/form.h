#pragma once
// A loaded form: its window (position, size, own visibility), its controls created from the
// description, and the control that had the focus in it last.

#include <memory>
#include <string_view>
#include <vector>

#include "forms/cell_screen.h"
#include "forms/control.h"
#include "forms/form_description.h"

namespace forms {

class Runtime;

// What a screen cell of a form's window is.
enum class FormPart { kNone, kControlBox, kTitleBar, kSizeGrip, kFrame, kInterior };

class Form {
 public:
  Form(Runtime& runtime, const FormDescription& description, int id);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Accessors
  Runtime& runtime() const { return runtime_; }
  const FormDescription& description() const { return description_; }
  const std::string& name() const { return description_.name; }
  // Unique among all forms loaded since the run time started.
  int id() const { return id_; }
  // The window in screen cells, frame included, where it is drawn: a window whose frame
  // would reach the status line (the last row the display shows) is drawn higher by the
  // difference (never above row 0). Drawing, the mouse, moving and resizing all use this place.
  Rect window() const;
  // The window as declared, or as the user moved and sized it, before it is drawn higher.
  Rect own_window() const { return window_; }
  Rect interior() const;
  bool visible() const { return visible_; }
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
  Control* find(std::string_view control_name) const;
  int index_of(const Control& control) const;
  Control* last_focus() const { return last_focus_; }

  // Mutators
  void set_visible(bool visible) { visible_ = visible; }
  void set_last_focus(Control* control) { last_focus_ = control; }
  // The top-left corner where the window is to be drawn.
  void move_to(int top, int left);
  // No taller than the rows the display shows.
  void resize(int height, int width);

  // The controls that take the focus in tab order.
  Control* first_in_tab_order() const;
  // The next (or previous) focusable control after from, wrapping round.
  Control* next_in_tab_order(const Control* from, bool backwards) const;
  Control* button_with_access_key(unsigned char letter) const;
  Control* cancel_button() const;
  Control* default_button() const;

  FormPart part_at(int row, int column) const;
  // The visible control under the screen cell, nullptr when none.
  Control* control_at(int row, int column) const;
  // Screen cell of the control's top-left corner.
  std::pair<int, int> screen_cell(const Control& control) const;

  void draw(CellScreen& screen, bool active, const Control* focus) const;

 private:
  // The enabled, visible button whose settings have the mark, if any.
  Control* marked_button(bool ControlSettings::*mark) const;
  std::vector<Control*> tab_order() const;

  Runtime& runtime_;
  const FormDescription& description_;
  int id_ = 0;
  Rect window_;
  bool visible_ = false;
  std::vector<std::unique_ptr<Control>> controls_;
  Control* last_focus_ = nullptr;
};

std::unique_ptr<Control> make_control(Form& form, const ControlDescription& description);

}  // namespace forms
