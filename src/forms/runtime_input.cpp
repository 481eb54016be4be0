// Keyboard, mouse and paste: keys go to the active form (Tab, access keys, Enter and Esc
// first, then the focused control); the mouse goes to the window under the pointer. An
// access key gives its button the focus and presses it, as a click does. A paste goes to
// the focused text box as characters, never as keys, and is dropped anywhere else.
#include "forms/runtime.h"

namespace forms {

void Runtime::handle_key(const KeyEvent& key) {
  Form* form = top_visible_form();
  if (form == nullptr || windows_off_) return;
  Control* focused = focus_ != nullptr && &focus_->form() == form ? focus_ : nullptr;
  switch (key.key) {
    case Key::kTab:
    case Key::kBackTab:
      if (Control* next = form->next_in_tab_order(focused, key.key == Key::kBackTab)) {
        move_focus(next);
      }
      return;
    case Key::kAlt:
      if (Control* button = form->button_with_access_key(key.ch)) {
        if (button->can_focus()) move_focus(button);
        press(*button);
      }
      return;
    case Key::kEsc:
      if (focused != nullptr && focused->popup_area().height > 0) {
        focused->key(key);  // closes what has dropped down
      } else if (Control* cancel = form->cancel_button()) {
        press(*cancel);
      } else if (focused != nullptr) {
        focused->key(key);
      }
      return;
    case Key::kEnter:
      if (focused != nullptr && focused->is_button()) {
        press(*focused);
      } else if (focused == nullptr || !focused->key(key)) {
        if (Control* button = form->default_button()) press(*button);
      }
      return;
    default:
      if (focused != nullptr && focused->is_button() && key.key == Key::kChar && key.ch == ' ') {
        press(*focused);
      } else if ((focused == nullptr || !focused->key(key)) && form->description().unused_key) {
        form->description().unused_key(*this, key);
      }
      return;
  }
}

void Runtime::handle_paste(const std::string& text) {
  Form* form = top_visible_form();
  if (form == nullptr || windows_off_ || focus_ == nullptr || &focus_->form() != form) return;
  if (focus_->paste(text) == PasteResult::kCut) backend_.bell();
}

void Runtime::handle_mouse(const MouseEvent& mouse) {
  if (windows_off_) return;
  switch (mouse.action) {
    case MouseAction::kPress:
      mouse_press(mouse);
      return;
    case MouseAction::kMove:
      drag_to(mouse);
      return;
    case MouseAction::kRelease:
      mouse_release(mouse);
      return;
    case MouseAction::kWheelUp:
    case MouseAction::kWheelDown:
      mouse_wheel(mouse);
      return;
  }
}

bool Runtime::blocked_by_modal(const Form& form) const {
  return modal_form_up() && form.id() != modal_ids_.back();
}

void Runtime::mouse_press(const MouseEvent& mouse) {
  Form* form = form_at(mouse.row, mouse.column);
  if (form == nullptr || blocked_by_modal(*form)) return;
  switch (const FormPart part = form->part_at(mouse.row, mouse.column)) {
    case FormPart::kControlBox:
      close_by_control_box(*form);
      return;
    case FormPart::kTitleBar:
    case FormPart::kSizeGrip:
      start_drag(*form, mouse, part == FormPart::kTitleBar ? Drag::kMove : Drag::kResize);
      return;
    case FormPart::kInterior:
      press_in_interior(*form, mouse);
      return;
    case FormPart::kFrame:
    case FormPart::kNone:
      activate(*form);
      return;
  }
}

void Runtime::start_drag(Form& form, const MouseEvent& mouse, Drag drag) {
  activate(form);
  drag_ = drag;
  drag_form_id_ = form.id();
  // A move keeps the pointer on the cell of the title bar it took; a resize follows the
  // pointer with the lower-right corner.
  const Rect window = form.window();
  drag_row_ = drag == Drag::kMove ? mouse.row - window.top : 0;
  drag_column_ = drag == Drag::kMove ? mouse.column - window.left : 0;
}

void Runtime::press_in_interior(Form& form, const MouseEvent& mouse) {
  Control* control = form.control_at(mouse.row, mouse.column);
  if (control == nullptr || !control->enabled()) {
    activate(form);
    return;
  }
  if (control->can_focus()) {
    move_focus(control);
  } else {
    activate(form);
  }
  const auto [row, column] = form.screen_cell(*control);
  if (mouse.clicks >= 2) {
    control->mouse_double_press(mouse.row - row, mouse.column - column);
  } else {
    control->mouse_press(mouse.row - row, mouse.column - column);
  }
  // A button is pressed when the mouse button goes up over it again.
  if (control->is_button()) {
    pressed_form_id_ = form.id();
    pressed_index_ = form.index_of(*control);
  }
}

void Runtime::drag_to(const MouseEvent& mouse) {
  Form* form = drag_ == Drag::kNone ? nullptr : form_by_id(drag_form_id_);
  if (form == nullptr) return;
  const Rect window = form->window();
  if (drag_ == Drag::kMove) {
    form->move_to(mouse.row - drag_row_, mouse.column - drag_column_);
  } else {
    form->resize(mouse.row - window.top + 1, mouse.column - window.left + 1);
  }
}

void Runtime::mouse_release(const MouseEvent& mouse) {
  drag_ = Drag::kNone;
  Form* form = form_by_id(pressed_form_id_);
  const int index = pressed_index_;
  pressed_form_id_ = 0;
  pressed_index_ = -1;
  if (form == nullptr || index < 0) return;
  Control* button = form->controls()[static_cast<std::size_t>(index)].get();
  if (form_at(mouse.row, mouse.column) == form &&
      form->control_at(mouse.row, mouse.column) == button) {
    press(*button);
  }
}

void Runtime::mouse_wheel(const MouseEvent& mouse) {
  Form* form = form_at(mouse.row, mouse.column);
  if (form == nullptr || blocked_by_modal(*form)) return;
  if (Control* control = form->control_at(mouse.row, mouse.column)) {
    control->wheel(mouse.action == MouseAction::kWheelUp ? -3 : 3);
  }
}

}  // namespace forms
