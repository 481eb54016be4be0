#pragma once
// A file's entry as it is appended to an archive: the local header, which its data follows
// (entry_data.h), and its central directory record. Sizes are written in the local header, so
// the entry needs no data descriptor.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "tools/pkzip/archive_index.h"
#include "tools/pkzip/bytes.h"
#include "tools/pkzip/entry_data.h"

namespace pkzip {

struct EntrySource {
  std::string name;                 // the name to store, as stored bytes
  const EntryData* data = nullptr;  // the file's data, measured
  std::time_t mtime = 0;
  mode_t mode = 0;
  // The record of the copy it replaces: its comment, name encoding and Unix owner are kept;
  // the new entry is a regular file made on Unix, with the file's permissions.
  const CentralRecord* replaced = nullptr;
};

struct NewEntry {
  Bytes local;  // local header and name, which the data follows
  Bytes central;
};

// local_offset: where the local header will begin in the archive.
NewEntry make_entry(const EntrySource& source, std::uint64_t local_offset);

}  // namespace pkzip
