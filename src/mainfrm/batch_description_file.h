#pragma once
// FILE_ID.DIZ in the archive directory, rewritten for each archive. One batch holds it from
// before its first write until its end, and the user's own file is given back then.

#include "dos/error.h"
#include "dos/pinned_folder.h"
#include "dos/text.h"

namespace mainfrm {

// Makes the line's bytes the whole content of FILE_ID.DIZ of the directory (creating it
// when missing): written at its start, then the file cut after them. A link named
// FILE_ID.DIZ (symbolic, or a file with a second hard link) is never written through: 75.
// Raises what the file services raise.
// It is written in the folder the batch holds open.
void write_description_file(const dos::PinnedFolder& folder, const dos::Text& line);

// The refusal of a batch whose folder another batch holds: nothing has been written.
dos::Text another_batch_refusal(const dos::Text& full_directory);

// The refusal of a batch that could not set the folder's FILE_ID.DIZ aside, for the reason
// raised: nothing has been written.
dos::Text hold_refusal(const dos::Text& full_directory, const dos::RuntimeError& error);

}  // namespace mainfrm
