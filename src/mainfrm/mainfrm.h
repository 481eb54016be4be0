#pragma once
// The main window, Mainfrm: its form description and the handlers bound in its event
// table. Each handler is one action of the window, in a file of its own.

#include "forms/form_description.h"
#include "forms/runtime.h"
#include "mainfrm/names.h"

namespace mainfrm {

inline constexpr std::string_view kFormName = names::kForm;

forms::FormDescription description();

// The browse target: the tag text of Command2, names::kDirectoryTarget after Text2 and
// names::kFileTarget after Text3 last gained the focus.
void text2_got_focus(forms::Runtime& runtime);
void text3_got_focus(forms::Runtime& runtime);
// Text2 loses the focus: fill the archive list from the specification.
void fill_archive_list(forms::Runtime& runtime);
// Command1 (Go) gains the focus: load the description lines from the description file.
void load_descriptions(forms::Runtime& runtime);
// Command1 (Go) is pressed: stamp the batch.
void run_batch(forms::Runtime& runtime);
// Command3 is pressed: take the windows off, clear the plain screen, end with status 0.
void quit(forms::Runtime& runtime);

}  // namespace mainfrm
