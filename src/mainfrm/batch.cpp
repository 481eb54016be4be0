// Stamps each archive of List1 with its line of Text1.
#include "mainfrm/mainfrm.h"

namespace mainfrm {

void run_batch(forms::Runtime&) {}

}  // namespace mainfrm
