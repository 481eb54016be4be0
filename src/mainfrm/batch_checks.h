#pragma once
// What the batch can find out before it writes or runs anything: whether every archive has
// its line, every command line fits, the archive directory exists, every listed archive is
// a file there, FILE_ID.DIZ there is a plain file or missing, and the command interpreter
// can be started.

#include <optional>
#include <vector>

#include "dos/text.h"

namespace mainfrm {

struct BatchInput {
  dos::Text directory;              // the archive directory
  std::vector<dos::Text> archives;  // the names, in list order
  dos::Text box;                    // the description lines
};

// Why the batch cannot run, as lines separated by CR LF for a message box; nothing when it
// can run.
std::optional<dos::Text> batch_refusal(const BatchInput& input);

}  // namespace mainfrm
