#pragma once
// A host folder's listing as names.h describes it, held compactly so that folders of
// hundreds of thousands of entries take little memory: the host names side by side, one
// small fixed record per entry and the DOS names in place. list_folder and the
// file search read folders through it.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "dos/fixed_name.h"
#include "dos/listing_array.h"
#include "dos/names.h"

namespace dos {

class FolderListing {
 public:
  // The entries of the folder in host-name byte order, with their DOS names; "." and ".."
  // and dangling links left out, links followed. Empty when the folder cannot be read;
  // errno_out (when given) receives the reason (0 on success).
  explicit FolderListing(const std::filesystem::path& folder, Detail detail = Detail::kFull,
                         int* errno_out = nullptr);

  std::size_t size() const { return records_.size(); }
  std::string_view host_name(std::size_t index) const { return name_of(record(index)); }
  std::string_view dos_name(std::size_t index) const { return dos_names_[index].view(); }
  EntryKind kind(std::size_t index) const { return static_cast<EntryKind>(record(index).kind); }
  bool hidden(std::size_t index) const { return record(index).hidden; }
  // A plain file that is not hidden, as the file search finds them.
  bool plain_file(std::size_t index) const;
  // The inode the entry leads to and, for a link, its device (0: the folder's device), as
  // Entry has them.
  ino_t inode(std::size_t index) const { return record(index).inode; }
  dev_t device(std::size_t index) const { return record(index).device; }
  Entry entry(std::size_t index) const;

  // Gives back the room of the host names, for a user done with them: host_name and entry
  // may no longer be called.
  void drop_host_names() { names_ = ListingArray<char>(); }

 private:
  struct Record {
    std::uint32_t name_at = 0;  // in names_
    std::uint16_t name_size = 0;
    std::uint8_t kind = 0;  // an EntryKind
    bool hidden = false;
    bool read_only = false;
    ino_t inode = 0;
    dev_t device = 0;
  };

  std::string_view name_of(const Record& record) const {
    return {names_.begin() + record.name_at, record.name_size};
  }

  const Record& record(std::size_t index) const { return records_[index]; }
  // Puts the records, read in the folder's order, into host-name byte order.
  void sort_by_host_name();

  ListingArray<char> names_;           // the host names one after the other
  ListingArray<Record> records_;       // in host-name byte order once read
  ListingArray<FixedName> dos_names_;  // in host-name byte order
};

// The kind of a folder entry from the type its folder gives (d_type), a link followed;
// nothing for a dangling link. Where it had to look at the entry's status, followed gets it.
std::optional<EntryKind> entry_kind(int folder_fd, const char* name, unsigned char type,
                                    struct stat* followed = nullptr);

// Whether the running user may write the entry name of the folder open as folder_fd
// (AT_FDCWD: name is a path).
bool user_may_write_at(int folder_fd, const char* name);

}  // namespace dos
