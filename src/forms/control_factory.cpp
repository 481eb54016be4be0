#include "forms/command_button.h"
#include "forms/form.h"
#include "forms/label.h"
#include "forms/list_box.h"
#include "forms/multiline_text_box.h"
#include "forms/text_box.h"

namespace forms {

std::unique_ptr<Control> make_control(Form& form, const ControlDescription& description) {
  switch (description.kind) {
    case ControlKind::kLabel:
      return std::make_unique<Label>(form, description);
    case ControlKind::kTextBox:
      if (description.settings.multi_line) {
        return std::make_unique<MultiLineTextBox>(form, description);
      }
      return std::make_unique<TextBox>(form, description);
    case ControlKind::kListBox:
      return std::make_unique<ListBox>(form, description);
    case ControlKind::kCommandButton:
      return std::make_unique<CommandButton>(form, description);
  }
  return nullptr;
}

}  // namespace forms
