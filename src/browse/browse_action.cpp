#include "browse/browse_action.h"

#include "browse/browse.h"
#include "browse/names.h"

namespace browse {

void browse_pressed(forms::Runtime& runtime) {
  // A picker already open keeps its state and only comes to the front.
  runtime.load(names::kForm);
  runtime.show(names::kForm);
}

}  // namespace browse
