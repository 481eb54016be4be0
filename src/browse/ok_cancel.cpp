// The picker's two buttons: OK writes the chosen folder or file into the main window and
// moves its focus on; Cancel writes nothing. Both close the picker, which forgets its state.
#include "browse/browse.h"
#include "dos/text.h"
#include "mainfrm/names.h"

namespace browse {

namespace names = mainfrm::names;

namespace {

// The directory list's path ending in exactly one "\".
dos::Text chosen_folder(forms::Runtime& runtime) {
  const dos::Text path = runtime.control(kFormName, "Dir1").path();
  return dos::right(path, 1) == dos::Text("\\") ? path : path + "\\";
}

}  // namespace

void ok_pressed(forms::Runtime& runtime) {
  // The main window stayed usable: the target is the one of this moment.
  const dos::Text target = runtime.control(names::kForm, names::kBrowseButton).tag();
  if (target == dos::Text(names::kDirectoryTarget)) {
    forms::Control& field = runtime.control(names::kForm, names::kSpecificationField);
    field.set_text(chosen_folder(runtime));
    runtime.set_focus(field);
    field.set_caret_position(static_cast<long>(field.text().size()));
  } else if (target == dos::Text(names::kFileTarget) &&
             runtime.control(kFormName, "File1").list_index() >= 0) {
    const dos::Text file = runtime.control(kFormName, "File1").file_name();
    runtime.control(names::kForm, names::kDescriptionFileField)
        .set_text(chosen_folder(runtime) + file);
    runtime.set_focus(names::kForm, names::kGoButton);
  }
  runtime.unload(kFormName);
}

void cancel_pressed(forms::Runtime& runtime) {
  runtime.unload(kFormName);
}

}  // namespace browse
