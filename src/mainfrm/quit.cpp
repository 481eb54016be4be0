/*
 * Takes the windows down before switching the text mode and ending.
 */
#include "mainfrm/mainfrm.h"

namespace mainfrm {

void quit(forms::Runtime& runtime) {
  runtime.hide_all_windows();
  runtime.set_text_mode(forms::kTextMode80Mono);
  runtime.end_program(0);
}

}  // namespace mainfrm
