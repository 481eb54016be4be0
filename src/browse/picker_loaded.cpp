#include "browse/browse.h"

namespace browse {

void picker_loaded(forms::Runtime& runtime) {
  const dos::Text target = runtime.control(kMainForm, kBrowseButton).tag();
  if (target == dos::Text(kDirectoryTarget)) {
    runtime.control(kFormName, "File1").set_enabled(false);
  }
}

}  // namespace browse
