#pragma once
// The location picker, BROWSE: its form description and the handlers bound in its event
// table. It fills the main window's specification field with a folder or its
// description-file field with a file, reaching those controls by their names
// (mainfrm/names.h). Its own names are in browse/names.h.

#include <string_view>

#include "browse/names.h"
#include "forms/form_description.h"
#include "forms/runtime.h"

namespace browse {

forms::FormDescription description();

// BROWSE is loaded: in directory mode the file list is disabled.
void picker_loaded(forms::Runtime& runtime);
// Drive1 changes: Dir1 moves to the drive's current directory. A drive that cannot be
// read sounds the bell and puts Drive1 back on the drive that Dir1 shows.
void drive_changed(forms::Runtime& runtime);
// Dir1 changes: File1 lists the new folder.
void directory_changed(forms::Runtime& runtime);
// Command1 (OK) is pressed: write the folder or file back into the main window, unload.
void ok_pressed(forms::Runtime& runtime);
// Command2 (Cancel) is pressed: unload, nothing written.
void cancel_pressed(forms::Runtime& runtime);

}  // namespace browse
