/*
 * Picks the class for a control from the kind in its description, and hands the new object to the
 * caller, which owns it; the form's constructor calls this once for each description.
 */
#include "forms/command_button.h"
#include "forms/directory_list.h"
#include "forms/drive_list.h"
#include "forms/file_list.h"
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
      // One kind covers two classes, so kind() alone does not tell a multi-line box from a
      // one-line box.
      if (description.settings.multi_line) {
        return std::make_unique<MultiLineTextBox>(form, description);
      }
      return std::make_unique<TextBox>(form, description);
    case ControlKind::kListBox:
      return std::make_unique<ListBox>(form, description);
    case ControlKind::kCommandButton:
      return std::make_unique<CommandButton>(form, description);
    case ControlKind::kDriveList:
      return std::make_unique<DriveList>(form, description);
    case ControlKind::kDirectoryList:
      return std::make_unique<DirectoryList>(form, description);
    case ControlKind::kFileList:
      return std::make_unique<FileList>(form, description);
  }
  // Reached only by a kind without a case above. The form uses its controls without testing for
  // null, so a new kind needs its own case.
  return nullptr;
}

}  // namespace forms
