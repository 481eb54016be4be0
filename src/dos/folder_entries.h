#pragma once
// The entries of a host folder as the look-ups of names.h read them: each host name with the
// type its folder gives. One read of the folder, or none where this process already holds
// them and knows that they are current:
// - A process keeps a large folder's entries, once read, with an inotify watch on it, and
//   brings them up to date from the watch's reports before each later use (the program
//   looks names up in the archive folder once for each archive of a batch); where a report
//   may have been lost (the queue overflowed) or the folder was replaced, it reads the
//   folder afresh. It keeps a few folders so.
// - Once it uses a kept folder again, it hands the entries of the folder it used last to
//   the programs it starts (the
//   interpreter, and the archiver that the interpreter starts) in an inherited memory file,
//   named by the environment entry QUILLET_FOLDER_NAMES=<descriptor>, stamped with the
//   folder's device, inode, modification and change times as they stood before the entries
//   were brought up to date, and with the DOS names found for them so far. A program takes
//   them only while its folder shows that very stamp, so that any change since makes it
//   read the folder itself.
// Only folders of kWatchedFrom entries or more on local file systems, whose every change
// passes through this kernel and its reports, are kept (and read a second time once the
// watch is on); all others are read for each look-up, which costs a small folder less than
// a watch.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/fixed_name.h"

namespace dos {

inline constexpr std::size_t kWatchedFrom = 256;

struct FolderEntries {
  struct Record {
    std::uint32_t name_at = 0;  // in names
    std::uint16_t name_size = 0;
    unsigned char type = 0;  // the folder's d_type for it
  };
  std::string names;  // the host names one after the other
  std::vector<Record> records;
  // The DOS names found so far, by record (empty where not yet known, or all empty). The
  // entries never change once read, so a name found for them stays true; the look-ups add
  // to it as they go, and it is handed over with the entries.
  mutable std::vector<FixedName> dos_names;

  std::string_view name(const Record& record) const {
    return std::string_view(names).substr(record.name_at, record.name_size);
  }
};

// The entries of a folder, "." and ".." left out, in no particular order; none when it
// cannot be read.
std::shared_ptr<const FolderEntries> folder_entries(const std::filesystem::path& folder);

}  // namespace dos
