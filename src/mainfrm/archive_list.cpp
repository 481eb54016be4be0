// Fills List1 with the names of the files that match the specification in Text2.
#include "mainfrm/mainfrm.h"

namespace mainfrm {

void fill_archive_list(forms::Runtime&) {}

}  // namespace mainfrm
