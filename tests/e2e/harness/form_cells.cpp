#include "harness/form_cells.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "browse/browse.h"
#include "forms/form.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"
#include "mainfrm/mainfrm.h"

namespace e2e {

namespace {

// A form of the description's shape, placed by the run time as it places a loaded form. Its
// controls are made as labels, of the same cells, so that nothing reads a drive or runs a
// handler.
class PlacedForm {
 public:
  explicit PlacedForm(const forms::FormDescription& description) : shape_(description) {
    shape_.events.clear();
    for (forms::ControlDescription& control : shape_.controls) {
      control.kind = forms::ControlKind::kLabel;
      control.settings = forms::ControlSettings{};
    }
    form_.emplace(runtime_, shape_, 0);
  }

  const forms::Form& form() const { return *form_; }

 private:
  forms::HeadlessBackend backend_;
  forms::Runtime runtime_{backend_};
  forms::FormDescription shape_;
  std::optional<forms::Form> form_;
};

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
  return PlacedForm(form).form().window();
}

forms::Rect control_cells(const forms::FormDescription& form, std::string_view control) {
  const PlacedForm placed(form);
  const forms::Control* found = placed.form().find(control);
  if (found == nullptr) {
    throw std::invalid_argument(form.name + " has no control " + std::string(control));
  }
  const auto [row, column] = placed.form().screen_cell(*found);
  return forms::Rect{row, column, found->area().height, found->area().width};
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
