/*
 * Disables the file list when, at load time, the main window's Browse button carries the directory
 * tag; otherwise leaves it alone.
 */
#include "browse/browse.h"
#include "browse/names.h"
#include "mainfrm/names.h"

namespace browse {

namespace main_window = mainfrm::names;

void picker_loaded(forms::Runtime& runtime) {
  const dos::Text target = runtime.control(main_window::kForm, main_window::kBrowseButton).tag();
  if (target == dos::Text(main_window::kDirectoryTarget)) {
    runtime.control(names::kForm, names::kFileList).set_enabled(false);
  }
}

}  // namespace browse
