// The browse target tells the location picker which field to fill: the tag text of the
// Browse button, set whenever one of the two fields gains the focus.
#include "mainfrm/mainfrm.h"
#include "mainfrm/names.h"

namespace mainfrm {

void text2_got_focus(forms::Runtime& runtime) {
  runtime.control(kFormName, names::kBrowseButton).set_tag(dos::Text(names::kDirectoryTarget));
}

void text3_got_focus(forms::Runtime& runtime) {
  runtime.control(kFormName, names::kBrowseButton).set_tag(dos::Text(names::kFileTarget));
}

}  // namespace mainfrm
