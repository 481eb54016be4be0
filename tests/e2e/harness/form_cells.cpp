#include "harness/form_cells.h"

#include <stdexcept>
#include <string>

#include "browse/browse.h"
#include "forms/form.h"
#include "mainfrm/mainfrm.h"

namespace e2e {

namespace {

const forms::FormDescription& main_form() {
  static const forms::FormDescription form = mainfrm::description();
  return form;
}

const forms::FormDescription& picker_form() {
  static const forms::FormDescription form = browse::description();
  return form;
}

}  // namespace

forms::Rect window_cells(const forms::FormDescription& form) {
  return forms::drawn_window(form);
}

forms::Rect interior_cells(const forms::FormDescription& form) {
  return forms::interior_of(window_cells(form));
}

forms::Rect control_cells(const forms::FormDescription& form, std::string_view control) {
  const forms::Rect inside = interior_cells(form);
  for (const forms::ControlDescription& described : form.controls) {
    if (forms::same_name(described.name, control)) {
      return forms::Rect{inside.top + described.top, inside.left + described.left, described.height,
                         described.width};
    }
  }
  throw std::invalid_argument(form.name + " has no control " + std::string(control));
}

forms::Rect main_window_control(std::string_view control) {
  return control_cells(main_form(), control);
}

forms::Rect main_window() {
  return window_cells(main_form());
}

forms::Rect picker_control(std::string_view control) {
  return control_cells(picker_form(), control);
}

forms::Rect picker() {
  return window_cells(picker_form());
}

}  // namespace e2e
