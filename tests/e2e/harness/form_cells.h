#pragma once
// Where the program's forms and their controls stand on the terminal, found from the form
// descriptions and from where the run time draws a form (forms::drawn_window), so that a test
// names a control instead of restating the layout. Rows and columns count from 0.

#include <string_view>

#include "forms/canvas.h"
#include "forms/form_description.h"

namespace e2e {

// The control's cells: its top-left cell, its height and its width.
forms::Rect control_cells(const forms::FormDescription& form, std::string_view control);
// The form's window, frame included, and the cells inside its frame.
forms::Rect window_cells(const forms::FormDescription& form);
forms::Rect interior_cells(const forms::FormDescription& form);

// The same for the main window and the location picker.
forms::Rect main_window_control(std::string_view control);
forms::Rect main_window();
forms::Rect picker_control(std::string_view control);
forms::Rect picker();

}  // namespace e2e
