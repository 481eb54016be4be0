/*
 * Owns the controls of one window and answers questions about them: which has a name, which comes
 * next by Tab, which lies under a screen cell. window_ holds the place asked for, while window()
 * gives the place drawn; interior(), part_at(), control_at() and draw() all start from window(),
 * so hits and drawing agree. Controls keep the order of the description, which settles ties in the
 * tab order and decides what lies on top. Mouse positions come in as screen cells and are made
 * relative to the interior before they meet a control's area.
 */
#include "forms/form.h"

#include <algorithm>

#include "dos/text.h"
#include "forms/runtime.h"

namespace forms {

namespace {

constexpr unsigned char kTopLeft = 0xDA;
constexpr unsigned char kTopRight = 0xBF;
constexpr unsigned char kBottomLeft = 0xC0;
constexpr unsigned char kBottomRight = 0xD9;
constexpr unsigned char kHorizontal = 0xC4;
constexpr unsigned char kVertical = 0xB3;
constexpr unsigned char kControlBoxGlyph = 0xFE;
// The control box "[■]" stands on the top frame row, from the second column on.
constexpr int kControlBoxColumn = 1;
constexpr int kControlBoxWidth = 3;
constexpr int kMinimumHeight = 3;
constexpr int kMinimumWidth = 12;

}  // namespace

// Each control is handed this form while the list is still being filled, so a control's
// constructor cannot count on finding the others.
Form::Form(Runtime& runtime, const FormDescription& description, int id)
    : runtime_(runtime),
      description_(description),
      id_(id),
      window_{description.top, description.left, description.height, description.width} {
  controls_.reserve(description.controls.size());
  for (const ControlDescription& control : description.controls) {
    controls_.push_back(make_control(*this, control));
  }
}

// Lifts a window that would hang below the last row, without changing window_, so it returns to
// its place when there are more rows. Top 20 and height 10 on 25 rows run 5 past the end and are
// drawn at 15. A window taller than the screen starts at row 0.
Rect Form::window() const {
  const int past_bottom = window_.top + window_.height - runtime_.window_rows();
  Rect drawn = window_;
  if (past_bottom > 0) drawn.top = std::max(0, window_.top - past_bottom);
  return drawn;
}

// Takes one cell off each side for the frame; a size too small for that becomes 0, not negative.
Rect Form::interior() const {
  const Rect drawn = window();
  return Rect{drawn.top + 1, drawn.left + 1, std::max(0, drawn.height - 2),
              std::max(0, drawn.width - 2)};
}

Control* Form::find(std::string_view control_name) const {
  for (const auto& control : controls_) {
    if (same_name(control->name(), control_name)) return control.get();
  }
  return nullptr;
}

// Compares addresses, not names; -1 means the control is not of this form.
int Form::index_of(const Control& control) const {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (controls_[i].get() == &control) return static_cast<int>(i);
  }
  return -1;
}

void Form::move_to(int top, int left) {
  // Pushed past the last row shown, the window stays at the bottom.
  window_.top = std::clamp(top, 0, std::max(0, runtime_.window_rows() - window_.height));
  // Leaves at least 12 columns on the screen: a window 40 wide may go left as far as -28.
  window_.left = std::clamp(left, kMinimumWidth - window_.width, kScreenColumns - kMinimumWidth);
}

void Form::resize(int height, int width) {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. The top is left alone, as window() deals with any overhang.
  window_.height =
      std::clamp(height, kMinimumHeight, std::max(kMinimumHeight, runtime_.window_rows()));
  window_.width = std::clamp(width, kMinimumWidth, kScreenColumns);
}

// Built anew at each call, because enabled and visible flags may change between calls. The stable
// sort keeps controls of equal tab index in the order of the description.
std::vector<Control*> Form::tab_order() const {
  std::vector<Control*> order;
  for (const auto& control : controls_) {
    if (control->can_focus() && control->tab_stop()) order.push_back(control.get());
  }
  std::ranges::stable_sort(order, {}, &Control::tab_index);
  return order;
}

Control* Form::first_in_tab_order() const {
  const std::vector<Control*> order = tab_order();
  return order.empty() ? nullptr : order.front();
}

// Wraps round at both ends, and gives null only when there is no tab stop at all. With no starting
// control it enters at the first stop, or at the last when going backwards.
Control* Form::next_in_tab_order(const Control* from, bool backwards) const {
  const std::vector<Control*> order = tab_order();
  if (order.empty()) return nullptr;
  if (from == nullptr) return backwards ? order.back() : order.front();
  // Where from stands, or would stand, in the tab order: it may be no tab stop itself.
  const auto after = std::ranges::find_if(order, [&](const Control* c) {
    // The same order as tab_order(), with ties settled by position in the form; the two must stay
    // in step.
    return c->tab_index() > from->tab_index() ||
           (c->tab_index() == from->tab_index() && index_of(*c) > index_of(*from));
  });
  if (!backwards) return after == order.end() ? order.front() : *after;
  auto before = after;
  // Steps over from itself if it is a tab stop. In A, B, C going back from B, after is C and
  // before moves to B, which gives A. If from is no stop but stands between A and B, before stays
  // at B and again gives A.
  if (before != order.begin() && *(before - 1) == from) --before;
  return before == order.begin() ? order.back() : *(before - 1);
}

// Asks every control, not buttons alone; kinds without an access key answer 0, which no letter
// equals.
Control* Form::button_with_access_key(unsigned char letter) const {
  const auto wanted = static_cast<unsigned char>(dos::to_capital(static_cast<char>(letter)));
  for (const auto& control : controls_) {
    if (control->enabled() && control->visible() && control->access_key() == wanted) {
      return control.get();
    }
  }
  return nullptr;
}

// The member pointer names the flag to test, so one search serves both kinds of button. If several
// are marked, the first usable one in the form's order is taken.
Control* Form::marked_button(bool ControlSettings::*mark) const {
  for (const auto& control : controls_) {
    if (control->is_button() && control->description().settings.*mark && control->enabled() &&
        control->visible()) {
      return control.get();
    }
  }
  return nullptr;
}

Control* Form::cancel_button() const {
  return marked_button(&ControlSettings::cancel_button);
}

Control* Form::default_button() const {
  return marked_button(&ControlSettings::default_button);
}

FormPart Form::part_at(int row, int column) const {
  const Rect drawn = window();
  if (!drawn.contains(row, column)) return FormPart::kNone;
  const int right = drawn.left + drawn.width - 1;
  const int bottom = drawn.top + drawn.height - 1;
  // The top row is settled first, so its corners count as title bar, not frame.
  if (row == drawn.top) {
    // Counted from the left bracket: with the window at column 10, screen columns 11 to 13 give 0
    // to 2 and hit the control box.
    const int box = column - drawn.left - kControlBoxColumn;
    if (description_.frame.control_box && box >= 0 && box < kControlBoxWidth) {
      return FormPart::kControlBox;
    }
    return FormPart::kTitleBar;
  }
  // Must come before the frame test, which the bottom right corner would also pass.
  if (row == bottom && column == right && description_.frame.sizable) return FormPart::kSizeGrip;
  if (row == bottom || column == drawn.left || column == right) return FormPart::kFrame;
  return FormPart::kInterior;
}

Control* Form::control_at(int row, int column) const {
  const Rect inside = interior();
  if (!inside.contains(row, column)) return nullptr;
  // Dropped-down parts are searched first because they are drawn over the controls.
  for (const auto& control : controls_) {
    if (control->visible() &&
        control->popup_area().contains(row - inside.top, column - inside.left)) {
      return control.get();
    }
  }
  // Backwards, because later controls are drawn over earlier ones: where two overlap, the one the
  // user sees gets the press.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->visible() && (*it)->area().contains(row - inside.top, column - inside.left)) {
      return it->get();
    }
  }
  return nullptr;
}

// Goes through interior(), so it follows a window that was lifted to fit the screen.
std::pair<int, int> Form::screen_cell(const Control& control) const {
  const Rect inside = interior();
  return {inside.top + control.area().top, inside.left + control.area().left};
}

// Paints from back to front: background, frame, control box, title, controls, then dropped-down
// parts. Changing this order changes what covers what, and control_at() relies on it.
void Form::draw(CellScreen& screen, bool active, const Control* focus) const {
  const auto fg = static_cast<unsigned char>(description_.foreground & 15);
  const auto bg = static_cast<unsigned char>(description_.background & 15);
  const Rect drawn = window();
  Canvas window(screen, drawn, drawn.top, drawn.left);
  const int last_row = drawn.height - 1;
  const int last_column = drawn.width - 1;
  window.fill(0, 0, drawn.height, drawn.width, fg, bg);
  for (int c = 1; c < last_column; ++c) {
    window.put(0, c, kHorizontal, fg, bg);
    window.put(last_row, c, kHorizontal, fg, bg);
  }
  for (int r = 1; r < last_row; ++r) {
    window.put(r, 0, kVertical, fg, bg);
    window.put(r, last_column, kVertical, fg, bg);
  }
  window.put(0, 0, kTopLeft, fg, bg);
  window.put(0, last_column, kTopRight, fg, bg);
  window.put(last_row, 0, kBottomLeft, fg, bg);
  window.put(last_row, last_column, kBottomRight, fg, bg);
  if (description_.frame.control_box) {
    window.put_text(0, kControlBoxColumn, "[ ]", fg, bg);
    window.put(0, kControlBoxColumn + 1, kControlBoxGlyph, fg, bg);
  }
  // The caption, centred, with a blank on either side; the active window shows it inverted.
  const std::string title = " " + description_.caption.bytes() + " ";
  // Centred over the whole width: a caption of 10 with its two blanks is 12 long and starts at
  // column 14 of 40. A title wider than the window starts at column 0.
  const int title_column = std::max(0, (drawn.width - static_cast<int>(title.size())) / 2);
  window.put_text(0, title_column, title, active ? bg : fg, active ? fg : bg);

  const Rect inside = interior();
  const Canvas content(screen, inside, inside.top, inside.left);
  for (const auto& control : controls_) {
    if (!control->visible()) continue;
    const Rect cells = control->area();
    Canvas canvas = content.region(cells.top, cells.left, cells.height, cells.width);
    // With a null focus no control matches, so none is drawn as focused.
    control->draw(canvas, control.get() == focus);
  }
  // Parts that dropped down lie over the other controls.
  for (const auto& control : controls_) {
    const Rect popup = control->popup_area();
    // Height 0 is how a control says that nothing is dropped down.
    if (!control->visible() || popup.height <= 0) continue;
    Canvas canvas = content.region(popup.top, popup.left, popup.height, popup.width);
    control->draw_popup(canvas);
  }
}

}  // namespace forms
