#include "browse/browse.h"
#include "mainfrm/names.h"

namespace browse {

namespace names = mainfrm::names;

void picker_loaded(forms::Runtime& runtime) {
  const dos::Text target = runtime.control(names::kForm, names::kBrowseButton).tag();
  if (target == dos::Text(names::kDirectoryTarget)) {
    runtime.control(kFormName, "File1").set_enabled(false);
  }
}

}  // namespace browse
