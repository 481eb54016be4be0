/*
 * Brackets one interpreter run: the steps after it undo those before it in reverse order.
 */
#include "mainfrm/batch_hand_off.h"

namespace mainfrm {

dos::CommandRun run_with_plain_screen(forms::Runtime& runtime, const dos::Text& command_line,
                                      const std::vector<std::string>& environment) {
  runtime.hide_all_windows();
  runtime.set_text_mode(forms::kTextMode80Mono);
  runtime.discard_pending_input();
  const dos::CommandRun run = dos::run_command_line(command_line, environment, dos::machine());
  // Returning here also leaves the pending input unread and the mode without colour in place.
  if (run.interrupted) return run;
  runtime.discard_pending_input();
  runtime.set_text_mode(forms::kTextMode80Colour);
  runtime.show_all_windows();
  return run;
}

}  // namespace mainfrm
