// Appends the lines of the file named in Text3 to Text1.
#include "mainfrm/mainfrm.h"

namespace mainfrm {

void load_descriptions(forms::Runtime&) {}

}  // namespace mainfrm
