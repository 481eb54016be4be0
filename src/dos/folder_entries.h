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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/fixed_name.h"

namespace dos {

inline constexpr std::size_t kWatchedFrom = 256;

class FolderEntries {
 public:
  struct Record {
    std::uint32_t name_at = 0;  // in names()
    std::uint16_t name_size = 0;
    unsigned char type = 0;  // the folder's d_type for it
  };

  FolderEntries() = default;
  FolderEntries(const FolderEntries&) = delete;
  FolderEntries& operator=(const FolderEntries&) = delete;
  ~FolderEntries();

  // Adds an entry to entries being read (never to entries handed over).
  void add(std::string_view name, unsigned char type);
  void reserve(std::size_t names_size, std::size_t records);
  // Takes the entries from a hand-over file mapped privately, which they keep mapped and
  // unmap: the records, the host names and the DOS names known (none, or one a record)
  // lie in it. The file is the caller's to have checked.
  void adopt(void* mapping, std::size_t mapping_size, std::span<const Record> records,
             std::string_view names, std::span<FixedName> dos_names);

  std::span<const Record> records() const { return records_; }
  std::string_view names() const { return names_; }
  std::string_view name(const Record& record) const {
    return names_.substr(record.name_at, record.name_size);
  }

  // The DOS names found so far, by record (empty where not yet known, or none at all). The
  // entries never change once read, so a name found for them stays true; the look-ups add
  // to it as they go (know), and it is handed over with the entries.
  std::span<const FixedName> dos_names() const { return dos_names_; }
  void know(std::size_t index, const FixedName& name) const;

 private:
  // Where the entries were read: what the views below show.
  std::string read_names_;
  std::vector<Record> read_records_;
  mutable std::vector<FixedName> found_names_;
  // Where they were handed over: the file, mapped.
  void* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;

  std::string_view names_;
  std::span<const Record> records_;
  mutable std::span<FixedName> dos_names_;
};

// The entries of a folder, "." and ".." left out, in no particular order; none when it
// cannot be read.
std::shared_ptr<const FolderEntries> folder_entries(const std::filesystem::path& folder);

}  // namespace dos
