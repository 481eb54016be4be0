#pragma once
// Where the program's forms and their controls stand on the terminal, asked of the forms run
// time itself: a form of the description is made in a headless run time, and its window and
// its controls' cells are where forms::Form places them when it draws (Form::window,
// Form::interior, Form::screen_cell). A test names a control instead of restating the layout,
// and follows the run time wherever it draws a form. Rows and columns count from 0.

#include <string_view>

#include "forms/canvas.h"
#include "forms/form_description.h"

namespace e2e {

// The control's cells: its top-left cell, its height and its width.
forms::Rect control_cells(const forms::FormDescription& form, std::string_view control);
// The form's window, frame included.
forms::Rect window_cells(const forms::FormDescription& form);

// The same for the main window and the location picker.
forms::Rect main_window_control(std::string_view control);
forms::Rect main_window();
forms::Rect picker_control(std::string_view control);
forms::Rect picker();

}  // namespace e2e
