#pragma once
// FILE_ID.DIZ in the archive directory, rewritten for each archive.

#include "dos/pinned_folder.h"
#include "dos/text.h"

namespace mainfrm {

// Cuts FILE_ID.DIZ of the directory to 0 bytes (creating it when missing), then writes the
// line's bytes at its start, nothing after them. A link named FILE_ID.DIZ (symbolic, or a
// file with a second hard link) is never written through: 75. Raises what the file
// services raise.
// It is written in the folder the batch holds open.
void write_description_file(const dos::PinnedFolder& folder, const dos::Text& line);

}  // namespace mainfrm
