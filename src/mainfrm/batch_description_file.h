#pragma once
// FILE_ID.DIZ in the archive directory, rewritten for each archive. One batch holds it from
// before its first write until its end, and the user's own file is given back then.

#include "dos/pinned_folder.h"
#include "dos/text.h"

namespace mainfrm {

// Cuts FILE_ID.DIZ of the directory to 0 bytes (creating it when missing), then writes the
// line's bytes at its start, nothing after them. A link named FILE_ID.DIZ (symbolic, or a
// file with a second hard link) is never written through: 75. Raises what the file
// services raise.
// It is written in the folder the batch holds open.
void write_description_file(const dos::PinnedFolder& folder, const dos::Text& line);

// The refusal of a batch whose folder another batch holds: nothing has been written.
dos::Text another_batch_refusal(const dos::Text& full_directory);

}  // namespace mainfrm
