#pragma once
// The file search: the plain files of one folder that match a DOS file specification,
// reported one at a time as DOS names in capitals ("A.ZIP").
//
// A file matches when its DOS name matches the canonical name part (pattern.h), or when its
// host name matches the name part as it was typed, as the DOS boxes of later systems read
// long names (typed_names.h): "*" any run, "?" any one character, letter case aside. So
// "Holiday*.zip" finds "Holiday 2024.zip" as HOLIDA~1.ZIP.
//
// The specification is canonicalised (64, 68 raised). When the full path ends in "\" (a
// drive or folder alone, or blanks only) every file matches, as with "*.*". Only plain
// files are found, read-only ones included; hidden files, system files and folders never.
// A missing folder on the way, or one that cannot be read, gives no match, not a failure.
// The folder is read when the search begins, and the matches come in the order of their
// host names, byte by byte. Each match also carries the identity of the host file its name
// led to when the search began, so that a later user can tell whether the name still leads
// to the same file: the inode number the folder gives, confirmed by one status, or, on a
// file system whose folders give other numbers, each file's status from a second reading.

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "dos/files.h"
#include "dos/fixed_name.h"
#include "dos/machine.h"
#include "dos/names.h"
#include "dos/text.h"
#include "dos/typed_names.h"

namespace dos {

// A name part to match: canonical for DOS names, as typed for host names.
struct SearchPattern {
  std::string_view dos;
  TypedPattern host;
  bool matches(std::string_view dos_name, std::string_view host_name) const;
};

class FileSearch {
 public:
  // Begins a new search; the first matching name, empty when none matches.
  Text first(const Text& specification, const Machine& on = machine());
  // The next matching name of the search, empty when no more match.
  Text next();
  // The identity of the file of the name that first or next gave last.
  FileIdentity identity() const { return identity_; }
  // How many matches next has still to give.
  std::size_t left() const { return matches_.size() - next_; }

 private:
  // Held compactly: a folder may give hundreds of thousands.
  struct Match {
    FixedName name;
    FileIdentity identity;
  };
  // Lists the folder again and takes each match's identity from its status.
  void identities_by_status(const std::filesystem::path& folder, const SearchPattern& pattern);
  std::vector<Match> matches_;
  std::size_t next_ = 0;
  FileIdentity identity_;
};

// The one search of the process: each first_match replaces the search before it.
Text first_match(const Text& specification);
Text next_match();
// The identity of the file of the name that first_match or next_match gave last.
FileIdentity match_identity();
// How many matches next_match has still to give.
std::size_t matches_left();

// Every entry of a DOS folder ("C:\ARC" or "C:\ARC\") with its DOS name and attributes, in
// the folder's order: folders, hidden and system entries included. Raises 64 and 68 as
// canonicalisation does and 76 when the folder does not exist; a folder that cannot be read
// gives no entries. Detail as for list_folder.
std::vector<Entry> list_directory(const Text& folder, const Machine& on = machine(),
                                  Detail detail = Detail::kFull);
std::vector<Entry> list_directory(const Text& folder, Detail detail);

}  // namespace dos
