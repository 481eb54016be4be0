#include "app/startup.h"

#include <string>
#include <vector>

#include "browse/browse.h"
#include "dos/held_file.h"
#include "dos/text.h"
#include "mainfrm/mainfrm.h"

namespace app {

namespace {

// A batch stopped by a crash or a kill had kept a file of the user's aside: it is given
// back now, and the user is told.
void give_back_after_crash(forms::Runtime& runtime) {
  const std::vector<std::string> lines = dos::give_back_after_crash();
  if (lines.empty()) return;
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += dos::kCrLf;
    text += line;
  }
  runtime.message_box(mainfrm::description().caption, dos::Text(text));
}

}  // namespace

void start(forms::Runtime& runtime) {
  runtime.register_form(mainfrm::description());
  runtime.register_form(browse::description());
  runtime.end_when_closed(mainfrm::kFormName);
  runtime.load(mainfrm::kFormName);
  runtime.show(mainfrm::kFormName);
  give_back_after_crash(runtime);
}

}  // namespace app
