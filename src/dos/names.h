#pragma once
// DOS names of host folder entries, folder listings with DOS attributes, and the look-up of
// a DOS name in a host folder.
//
// Names. A host name that is a valid 8.3 name (1 to 8 name characters, optionally "." and
// 1 to 3 extension characters; name characters are ASCII letters, digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~) is shown in capitals. Every other host name gets a short
// name BASE~N.EXT, and so does a valid name whose capitals another entry already took.
//
// The rule works on the folder's entries sorted by their host names, byte by byte:
//  1. Each valid 8.3 name takes its capitals unless another entry took them first: the
//     names spelt in capitals go first, then those in small letters, then the others in
//     that order. So "A.ZIP" keeps its name beside "a.zip", which gets a short name, and
//     "a.zip" keeps it beside "A.zip".
//  2. Then, in the same order, every remaining entry gets BASE~N.EXT: BASE is the host
//     name without its leading dots and without its last "." and what follows, with
//     letters in capitals, blanks and dots dropped, each other refused character and each
//     non-ASCII character (a UTF-8 sequence) as "_", cut so that BASE~N fits in 8
//     characters; EXT is what follows the last "." treated the same way, cut to 3; N is the
//     smallest number from 1 on that gives a name no entry has taken yet.
// The short names thus depend only on the folder's content: the same folder gives the same
// names every time and in every program.
//
// Names as users type them (the way the DOS boxes of later systems read long names): a
// name that is no valid 8.3 name as typed but equals an entry's host name, letter case and
// accents aside (typed_names.h), finds that entry; of several, the one spelt exactly as
// typed, else the first in byte order. What is found is still known by its DOS name.
//
// Listings are read afresh for each listing or search, one read of the folder each (never
// one per name). A look-up reads the folder's entries once too, or takes them from this
// process's watch on the folder or from the process that started it, where those are known
// to be current (folder_entries.h), so that a change by another program is seen at once.
//
// Looking up one name needs no full listing: a host entry spelt as the name's capitals or
// in its small letters is found by its name alone (one status each), since rule 1 takes
// those two spellings first. Otherwise a name without "~" can only be a valid 8.3 host
// name's capitals, so one read of the folder finds it among the other spellings. A name
// with "~" is resolved from one read too: the rule is run over the entries that compete for
// names of its shape alone (name_family.h), never the whole folder, and gives them the
// names the whole folder gives them. So does the DOS name of one host name.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/fixed_name.h"
#include "dos/folder_entries.h"
#include "dos/name_family.h"
#include "dos/text.h"

namespace dos {

enum class EntryKind { kFile, kFolder, kSystem };

struct Entry {
  std::string host_name;
  Text dos_name;  // "A.ZIP", capitals
  EntryKind kind = EntryKind::kFile;
  bool hidden = false;     // the host name begins with "."
  bool read_only = false;  // the user may not write it (filled by Detail::kFull)
};

// What a listing finds out about each entry: kTypes the kind and hidden mark only (one read
// of the folder, a status only for links and unknown types), kFull also the read-only mark.
enum class Detail { kTypes, kFull };

// True when host_name is a valid 8.3 name in any letter case.
bool is_dos_name(std::string_view host_name);

// The entries of a host folder in host-name byte order, with their DOS names. "." and ".."
// and dangling links are left out; links are followed. Empty when the folder cannot be
// read; errno_out (when given) receives the reason (0 on success).
std::vector<Entry> list_folder(const std::filesystem::path& folder, Detail detail = Detail::kFull,
                               int* errno_out = nullptr);

// The DOS names that the rule above gives to a set of host names (any order). Returned
// in the order of the input.
std::vector<Text> short_names(const std::vector<std::string>& host_names);

// The host names of one folder, read once, for looking up several DOS names in it.
class FolderNames {
 public:
  explicit FolderNames(std::filesystem::path folder);  // empty when it cannot be read

  // The entry whose DOS name is dos_name (capitals), with its kind and read-only mark.
  std::optional<Entry> find(std::string_view dos_name) const;
  // The entry whose host name a typed name is (see above), with its DOS name.
  std::optional<Entry> find_typed(std::string_view typed) const;
  // The DOS name of the entry host_name; empty when there is none.
  Text dos_name_of(std::string_view host_name) const;

 private:
  struct Record {
    std::string_view host_name;  // in entries_
    unsigned char type = 0;      // the folder's d_type for it
  };
  std::optional<Entry> resolved(const Record& record) const;
  // Whether the listing holds the record: it is no dangling link.
  bool listed(const Record& record) const;
  // The DOS name of a listed record.
  Text dos_name_of(const Record& record) const;
  // The listed entry that rule 1 gives a valid 8.3 name in capitals, if any.
  const Record* rule_one_winner(std::string_view dos_name) const;
  // The listed records that compete for names of a shape, in byte order; holds_links tells
  // whether any competing entry is a link, dangling or not.
  std::vector<const Record*> family(const NameShape& shape, bool& holds_links) const;
  // The names the rule gives a family.
  static std::vector<FixedName> named(const std::vector<const Record*>& family);
  // Keeps with the entries the names of a family of numbers of `digits` digits that are
  // exact: those of rule 1 and the numbers of that width or narrower.
  void remember(const std::vector<const Record*>& family, const std::vector<FixedName>& names,
                std::size_t digits) const;
  // The index of the entry that the names kept give dos_name, if any.
  std::optional<std::size_t> known_as(std::string_view dos_name) const;
  // The records of the entries, made at their first use: a name found before needs none.
  const std::vector<Record>& records() const;
  std::size_t index_of(const Record& record) const {
    return static_cast<std::size_t>(&record - records_.data());
  }

  std::filesystem::path folder_;
  std::shared_ptr<const FolderEntries> entries_;
  mutable std::vector<Record> records_;
};

// The entry of a folder whose DOS name is dos_name (capitals), if any. One status call
// when an entry of that exact host name exists, else one read of the folder.
std::optional<Entry> find_dos_name(const std::filesystem::path& folder, std::string_view dos_name);
// The same for the folder open at folder_fd, its plain spellings looked up from the descriptor.
std::optional<Entry> find_dos_name_at(int folder_fd, std::string_view dos_name);

// The entry of a folder whose DOS name is dos_name (capitals) when it is spelt on the host
// in those capitals or in small letters; nothing otherwise, even when another spelling
// has that name. At most two status calls, never a read of the folder.
std::optional<Entry> find_plain_spelling(const std::filesystem::path& folder,
                                         std::string_view dos_name);

// The entry of a folder whose host name a typed name is (see above), with its DOS name. One
// read of the folder.
std::optional<Entry> find_typed_name(const std::filesystem::path& folder, std::string_view typed);

// The DOS name of the entry host_name of a folder; empty when it does not exist.
Text dos_name_of(const std::filesystem::path& folder, const std::string& host_name);

// Whether the running user may write the host file at path, a link followed: the rule of the
// read-only attribute above, for the programs that must refuse what DOS shows as read-only.
bool user_may_write(const std::filesystem::path& path);

}  // namespace dos
