#pragma once
// The archiver's command line: switches (either case) first, then the archive, then the
// files to put into it.

#include <string>
#include <string_view>
#include <vector>

#include "dos/text.h"
#include "tools/pkzip/failure.h"

namespace pkzip {

enum class Mode {
  kAdd,     // every named file goes in, replacing a held copy
  kUpdate,  // a held copy is replaced only by a newer file
};

struct Request {
  Mode mode = Mode::kAdd;
  dos::Text archive;  // with ".ZIP" added when the name has no extension
  std::vector<dos::Text> files;
};

// The request, or a usage failure.
Result<Request, Failure> parse_arguments(const std::vector<std::string_view>& arguments);

}  // namespace pkzip
