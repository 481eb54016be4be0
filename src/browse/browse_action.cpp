#include "browse/browse_action.h"

namespace browse {

void browse_pressed(forms::Runtime&) {}

}  // namespace browse
