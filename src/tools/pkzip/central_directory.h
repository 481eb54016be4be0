#pragma once
// The records of a central directory, each kept as its bytes with the fields the in-place
// update needs, ZIP64 extra fields taken into account.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pkzip/bytes.h"

namespace pkzip {

struct CentralRecord {
  Bytes bytes;       // the whole record: fixed part, name, extra fields, comment
  std::string name;  // as stored
  std::uint16_t flags = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t local_offset = 0;
  std::uint32_t disk = 0;
  Bytes unix_owner;  // the Unix owner extra field, whole, when there is one
};

// directory: the central directory's bytes; count: the records the end record announces.
// Nothing when the bytes are not exactly count well-formed records.
std::optional<std::vector<CentralRecord>> parse_central_directory(const Bytes& directory,
                                                                  std::uint64_t count);

}  // namespace pkzip
