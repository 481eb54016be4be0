#include "mainfrm/batch_hand_off.h"

#include "dos/command.h"

namespace mainfrm {

void run_with_plain_screen(forms::Runtime& runtime, const dos::Text& command_line) {
  runtime.hide_all_windows();
  runtime.set_text_mode(forms::kTextMode80Mono);
  runtime.discard_pending_input();
  dos::run_command_line(command_line);
  runtime.discard_pending_input();
  runtime.set_text_mode(forms::kTextMode80Colour);
  runtime.show_all_windows();
}

}  // namespace mainfrm
