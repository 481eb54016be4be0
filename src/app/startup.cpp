#include "app/startup.h"

#include "browse/browse.h"
#include "mainfrm/mainfrm.h"

namespace app {

void start(forms::Runtime& runtime) {
  runtime.register_form(mainfrm::description());
  runtime.register_form(browse::description());
  runtime.end_when_closed(mainfrm::kFormName);
  runtime.load(mainfrm::kFormName);
  runtime.show(mainfrm::kFormName);
}

}  // namespace app
