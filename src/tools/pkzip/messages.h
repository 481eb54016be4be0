#pragma once
// Everything the archiver says, in one table: the lines of a run on standard output, the
// failures on standard error with the exit status each ends the run with (from the Z:
// programs' shared table, dos/exit_status.h), and the clauses that name why a file or a
// record is refused.
//
// A text names its blanks in braces, filled from MessageFields: {archive} the archive's DOS
// path, {file} a file's DOS path or stored name, {reason} a clause or a host error's text,
// {count} a number, {record} the undo record's host path, {command} a shell command and
// {owner} the user who owns a file. A failure's {reason} may also be given as what failed: the
// errno of the failing system call, the DOS layer's run-time error, or a clause of the table
// (filled with that errno's text and {count}); the text is made here alone, when the failure
// is printed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "dos/exit_status.h"

namespace pkzip {

enum class Message {
  // The lines of a run.
  kBanner,
  kUsage,
  kRestored,
  kRemovedFinished,
  kRemovedTorn,
  kRemovedStray,
  kCreatingZip,
  kUpdatingZip,
  kSkippingSelf,
  kCurrent,
  kAdding,
  kUpdating,
  kNothingToDo,
  kWaitingForLock,
  // Failures, each with its exit status.
  kBadSwitch,
  kNoArchive,
  kNoFiles,
  kBadArchiveName,
  kBadFileName,
  kFileNotFound,
  kFileIsLink,
  kFileHasLinks,
  kCannotReadFile,
  kFileChanged,
  kFileTooLarge,
  kArchiveRefused,
  kCannotOpen,
  kArchiveInUse,
  kReadOnly,
  kForeignLink,
  kForeignPathLink,
  kForeignArchive,
  kArchiveNotListed,
  kArchiveNotAFile,
  kFileNotAFile,
  kForeignFile,
  kUntrustedRecord,
  kCannotRestore,
  kRefusedLayout,
  kDamaged,
  kFolderEntry,
  kSplitArchive,
  kLeadingData,
  kTrailingData,
  kAmbiguousEnd,
  kBadLocator,
  kCutShort,
  kNotZip,
  kEmptyFile,
  kArchiveHasLinks,
  kCannotReadArchive,
  kCannotWrite,
  kDiskFull,
  kCannotWriteRecordKept,
  kDiskFullRecordKept,
  kUpdatedNotLasting,
  kCannotRemoveRecord,
  // Clauses that follow a name.
  kLayoutUnreadable,
  kDirectoryTooLarge,
  kEntryLabel,
  kDamageDirectory,
  kDamageExtraField,
  kDamageEnd,
  kDamageNoLocalHeader,
  kDamageLocalField,
  kDamageDescriptor,
  kDamageOutside,
  kDamageOverlap,
  kFieldName,
  kFieldMethod,
  kFieldEncryption,
  kFieldDescriptorFlag,
  kFieldCrc,
  kFieldCompressedSize,
  kFieldSize,
  kArchiveNameIsFolder,
  kLinkDangling,
  kLinkUnsafe,
  kLinkLoop,
  kRecordIsLink,
  kRecordNotRegular,
  kRecordOtherOwner,
  kRecordOpenToOthers,
  kRecordOldFormat,
  kRecordUnknown,
  kRecordIncomplete,
  kRecordNoArchive,
  kRecordOtherFile,
  kRecordLength,
  kRecordProof,
  kCopyOwnerNotKept,
  kArchiveReplaced,
  kArchiveMadeMeanwhile,  // the last: the table below has a row for each, in this order
};

// What the entry check found wrong with one entry: the clause (kDamageNoLocalHeader to
// kDamageOverlap) and the entries it names, made into text only when it is printed.
struct EntryDamage {
  Message clause = Message::kDamageOutside;
  std::size_t entry = 0;         // its position in the central directory, from 0
  std::string name;              // its stored name, printable
  std::optional<Message> field;  // for kDamageLocalField and kDamageDescriptor: which differs
  std::size_t other_entry = 0;   // for kDamageOverlap: the entry it overlaps
  std::string other_name;
};

struct MessageFields {
  std::string_view archive = {};
  std::string_view file = {};
  std::string_view reason = {};
  std::string_view count = {};
  std::string_view record = {};
  std::string_view command = {};
  int error = 0;                 // the errno of the call that failed: {reason} when none is given
  int dos_error = 0;             // {reason} as the DOS layer's run-time error (dos/error.h)
  std::optional<uid_t> owner{};  // {owner}
  std::optional<Message> clause{};      // {reason} as this clause
  const EntryDamage* damage = nullptr;  // {reason} as this damage
};

// The damage as a clause ("the local header of entry 2 (B.TXT) gives another method than its
// central record").
std::string damage_text(const EntryDamage& damage);

// The message's text with its blanks filled.
std::string message_text(Message message, const MessageFields& fields = {});

// The exit status a failure ends the run with (kSuccess for a line or a clause).
dos::ExitStatus message_status(Message message);

}  // namespace pkzip
