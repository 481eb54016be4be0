// The picker's two buttons: OK writes the chosen folder or file into the main window and
// moves its focus on; Cancel writes nothing. Both close the picker, which forgets its state.
#include "browse/browse.h"
#include "browse/names.h"
#include "dos/text.h"
#include "mainfrm/names.h"

namespace browse {

namespace main_window = mainfrm::names;

namespace {

// The directory list's path ending in exactly one "\".
dos::Text chosen_folder(forms::Runtime& runtime) {
  const dos::Text path = runtime.control(names::kForm, names::kDirectoryList).path();
  return dos::right(path, 1) == dos::Text("\\") ? path : path + "\\";
}

}  // namespace

void ok_pressed(forms::Runtime& runtime) {
  // The main window stayed usable: the target is the one of this moment.
  const dos::Text target = runtime.control(main_window::kForm, main_window::kBrowseButton).tag();
  if (target == dos::Text(main_window::kDirectoryTarget)) {
    forms::Control& field = runtime.control(main_window::kForm, main_window::kSpecificationField);
    field.set_text(chosen_folder(runtime));
    runtime.set_focus(field);
    field.set_caret_position(static_cast<long>(field.text().size()));
  } else if (target == dos::Text(main_window::kFileTarget) &&
             runtime.control(names::kForm, names::kFileList).list_index() >= 0) {
    const dos::Text file = runtime.control(names::kForm, names::kFileList).file_name();
    runtime.control(main_window::kForm, main_window::kDescriptionFileField)
        .set_text(chosen_folder(runtime) + file);
    runtime.set_focus(main_window::kForm, main_window::kGoButton);
  }
  runtime.unload(names::kForm);
}

void cancel_pressed(forms::Runtime& runtime) {
  runtime.unload(names::kForm);
}

}  // namespace browse
