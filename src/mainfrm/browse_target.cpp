// The browse target tells the location picker which field to fill: the tag text of the
// Browse button, set whenever one of the two fields gains the focus.
#include "mainfrm/mainfrm.h"

namespace mainfrm {

void text2_got_focus(forms::Runtime& runtime) {
  runtime.control(kFormName, "Command2").set_tag("1");
}

void text3_got_focus(forms::Runtime& runtime) {
  runtime.control(kFormName, "Command2").set_tag("2");
}

}  // namespace mainfrm
