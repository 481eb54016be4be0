/*
 * Turns a Message and its fields into the text to print and an exit status. Both come from
 * kMessages, which is indexed directly by the enum value, so the order of its rows is checked at
 * compile time. message_text() first settles what {reason} says, from damage, a clause, a given
 * text or an error number, and makes such nested texts before the outer one; fill() then replaces
 * the blanks in one pass. The views in MessageFields own nothing, so the strings behind them have
 * to live until the text is made.
 */
#include "tools/pkzip/messages.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "dos/error.h"
#include "dos/host_walk.h"

namespace pkzip {

namespace {

using dos::ExitStatus;

// How a failure's text ends, where many end alike.
constexpr std::string_view kLeftUnchanged = "; left unchanged";
// Endings are appended after the blanks are filled, so braces in an ending would be printed as
// they stand.
constexpr std::string_view kNotAdded = "; it is not added, and the archive is left unchanged";

// One message: its status, its text with blanks and an optional ending. The views point at string
// literals, which last for the whole run.
struct MessageRow {
  Message message;
  ExitStatus status;
  std::string_view text;
  std::string_view ending = {};
};

// Lines and clauses carry success, as they are not what ends a run; a failure given this status
// would exit as if all had gone well.
constexpr ExitStatus kLine = ExitStatus::kSuccess;
// Names such as kReadOnly and kDamaged exist both here and in Message without a clash, because
// Message is a scoped enum. In a row the qualified name is the message and the bare one its
// status.
constexpr ExitStatus kUsage = ExitStatus::kArchiverUsage;
constexpr ExitStatus kMissing = ExitStatus::kArchiverFileMissing;
constexpr ExitStatus kRefused = ExitStatus::kArchiverRefused;
constexpr ExitStatus kWrite = ExitStatus::kArchiverWriteFailed;
constexpr ExitStatus kFull = ExitStatus::kArchiverDiskFull;
constexpr ExitStatus kInUse = ExitStatus::kArchiverInUse;
constexpr ExitStatus kDamaged = ExitStatus::kArchiverDamaged;
constexpr ExitStatus kSplit = ExitStatus::kArchiverSplit;
constexpr ExitStatus kLeading = ExitStatus::kArchiverLeadingData;
constexpr ExitStatus kTrailing = ExitStatus::kArchiverTrailingData;
constexpr ExitStatus kNotZip = ExitStatus::kArchiverNotZip;
constexpr ExitStatus kRecordRefused = ExitStatus::kArchiverUndoRecordRefused;
constexpr ExitStatus kForeignLink = ExitStatus::kArchiverForeignLink;
constexpr ExitStatus kForeignArchive = ExitStatus::kArchiverForeignArchive;
constexpr ExitStatus kReadOnly = ExitStatus::kArchiverReadOnly;
constexpr ExitStatus kNotListed = ExitStatus::kArchiverNotListed;
constexpr ExitStatus kNotAFile = ExitStatus::kArchiverNotAFile;
constexpr ExitStatus kForeignFile = ExitStatus::kArchiverForeignFile;

// to_array takes the size from the rows, so a forgotten row makes the array shorter instead of
// leaving an empty row at its end, and rows_in_order() can notice it. A new message needs its row
// at the same place as in the enum. Each blank used in a text is a duty for the callers: a field
// they leave unset prints as a gap in the sentence.
constexpr auto kMessages = std::to_array<MessageRow>({
    {Message::kBanner, kLine, "PKZIP  DOS archive utility of Quillet"},
    {Message::kUsage, kUsage, "Usage: PKZIP [-A | -U] archive[.ZIP] file..."},
    {Message::kRestored, kLine, "Restored {archive} as it was before an interrupted update"},
    {Message::kRemovedFinished, kLine, "Removed the undo record of a finished update of {archive}"},
    {Message::kRemovedTorn, kLine, "Removed an unfinished undo record of {archive}"},
    {Message::kRemovedStray, kLine, "Removed an undo record beside {archive} that {reason}"},
    {Message::kCreatingZip, kLine, "Creating ZIP: {archive}"},
    {Message::kUpdatingZip, kLine, "Updating ZIP: {archive}"},
    {Message::kSkippingSelf, kLine, "  Skipping the archive itself: {file}"},
    {Message::kCurrent, kLine, "  Current: {file}"},
    {Message::kAdding, kLine, "  Adding: {file}"},
    {Message::kUpdating, kLine, "  Updating: {file}"},
    {Message::kNothingToDo, kLine, "Nothing to do: the archive is up to date"},
    {Message::kWaitingForLock, kLine, "Waiting for another program to finish with {archive}"},

    {Message::kBadSwitch, kUsage, "Unknown switch: {reason}"},
    {Message::kNoArchive, kUsage, "No archive named"},
    {Message::kNoFiles, kUsage, "No files named"},
    {Message::kBadArchiveName, kRefused, "{archive}: {reason}"},
    {Message::kBadFileName, kMissing, "{file}: {reason}"},
    {Message::kFileNotFound, kMissing, "File not found: {file}"},
    {Message::kFileIsLink, kRefused, "{file} is a link", kNotAdded},
    {Message::kFileHasLinks, kRefused, "{file} has {count} links (names)", kNotAdded},
    {Message::kCannotReadFile, kMissing, "{file}: {reason}"},
    {Message::kFileChanged, kMissing,
     "{file} changed while it was being read; it is not added, and the archive is left "
     "unchanged. Run PKZIP again once nothing writes it"},
    {Message::kFileTooLarge, kRefused,
     "{file} is 4 GB or larger, more than an entry of this archiver holds", kNotAdded},
    {Message::kArchiveRefused, kRefused, "{archive} {reason}"},
    {Message::kCannotOpen, kRefused, "Cannot open {archive}: {reason}"},
    {Message::kArchiveInUse, kInUse, "{archive} is in use by another program", kLeftUnchanged},
    {Message::kReadOnly, kReadOnly, "{archive} is read-only", kLeftUnchanged},
    {Message::kForeignLink, kForeignLink,
     "{archive} is a link that another user made in a folder others may write (its owner: "
     "{owner}); it is not followed, and nothing was changed"},
    {Message::kForeignPathLink, kForeignLink, "{archive}: {reason} Nothing was changed"},
    {Message::kForeignArchive, kForeignArchive,
     "{archive} belongs to another user ({owner}) and lies in a folder others may write; it "
     "is not updated. Ask its owner to stamp it, or copy it into a folder of your own. Left "
     "unchanged"},
    {Message::kArchiveNotListed, kNotListed,
     "{archive} is no longer the file that was listed: another file has taken its name. Left "
     "unchanged"},
    {Message::kArchiveNotAFile, kNotAFile, "{archive} is not a file (a pipe, a device or a socket)",
     kLeftUnchanged},
    {Message::kFileNotAFile, kNotAFile, "{file} is not a file (a pipe, a device or a socket)",
     kNotAdded},
    {Message::kForeignFile, kForeignFile,
     "{file} belongs to another user ({owner}) and lies in a folder others may write", kNotAdded},
    {Message::kUntrustedRecord, kRecordRefused,
     "Refusing {archive}: its undo record {record} {reason}. If no update of it was interrupted, "
     "remove the record (rm {command}) and run PKZIP again",
     kLeftUnchanged},
    {Message::kCannotRestore, kWrite, "Cannot restore {archive} from its undo record: {reason}"},
    {Message::kRefusedLayout, kRefused, "Refusing {archive}: {reason}", kLeftUnchanged},
    {Message::kDamaged, kDamaged, "{archive} is damaged: {reason}", kLeftUnchanged},
    {Message::kFolderEntry, kRefused,
     "{archive} holds a folder entry {file} (entry {count}) of the name of a file to put in",
     kLeftUnchanged},
    {Message::kSplitArchive, kSplit, "{archive} is one part of an archive split over several disks",
     kLeftUnchanged},
    {Message::kLeadingData, kLeading,
     "{archive} has data in front of its first entry that its offsets do not account for (a "
     "damaged archive)",
     kLeftUnchanged},
    {Message::kTrailingData, kTrailing, "{archive} has data after its end record", kLeftUnchanged},
    {Message::kAmbiguousEnd, kDamaged,
     "{archive} has a second end record inside its archive comment, which other programs take for "
     "the archive's own",
     kLeftUnchanged},
    {Message::kBadLocator, kDamaged,
     "{archive} is damaged: its ZIP64 end locator points where no ZIP64 end record lies",
     kLeftUnchanged},
    {Message::kCutShort, kDamaged,
     "{archive} is cut short: its end record's comment runs past the end of the file",
     kLeftUnchanged},
    {Message::kNotZip, kNotZip, "{archive} is not a ZIP archive", kLeftUnchanged},
    {Message::kEmptyFile, kNotZip, "{archive} is an empty file, not a ZIP archive", kLeftUnchanged},
    {Message::kArchiveHasLinks, kRefused,
     "{archive} has {count} links; rewriting it would split them. Left unchanged"},
    {Message::kCannotReadArchive, kRefused, "Cannot read {archive}: {reason}"},
    {Message::kCannotWrite, kWrite, "Cannot write {archive}: {reason}; archive left unchanged"},
    {Message::kDiskFull, kFull, "Disk full writing {archive}; archive left unchanged"},
    {Message::kCannotWriteRecordKept, kWrite,
     "Cannot write {archive}: {reason}; the next run of PKZIP restores it from {record}"},
    {Message::kDiskFullRecordKept, kFull,
     "Disk full writing {archive}: {reason}; the next run of PKZIP restores it from {record}"},
    {Message::kUpdatedNotLasting, kWrite,
     "{archive} was updated, but the disk reported an error while making the change last "
     "({reason}); run PKZIP again to be sure it holds"},
    {Message::kCannotRemoveRecord, kWrite,
     "Cannot remove {record}: {reason}; the next run of PKZIP removes it"},

    {Message::kLayoutUnreadable, kLine, "it cannot be read"},
    {Message::kDirectoryTooLarge, kLine, "its central directory is larger than 256 MB"},
    {Message::kEntryLabel, kLine, "entry {count} ({file})"},
    {Message::kDamageDirectory, kLine,
     "its central directory does not hold the {count} entries its end record announces"},
    {Message::kDamageExtraField, kLine,
     "the central record of entry {count} has a malformed extra field"},
    {Message::kDamageEnd, kLine, "its end record places the central directory where it cannot lie"},
    {Message::kDamageNoLocalHeader, kLine,
     "{file} has no local header where its central record says"},
    {Message::kDamageLocalField, kLine,
     "the local header of {file} gives another {reason} than its central record"},
    {Message::kDamageDescriptor, kLine,
     "the data descriptor of {file} gives another {reason} than its central record"},
    {Message::kDamageOutside, kLine, "{file} runs into the central directory"},
    {Message::kDamageOverlap, kLine, "{file} overlaps {reason}"},
    {Message::kFieldName, kLine, "name"},
    {Message::kFieldMethod, kLine, "method"},
    {Message::kFieldEncryption, kLine, "encryption flag"},
    {Message::kFieldDescriptorFlag, kLine, "data descriptor flag"},
    {Message::kFieldCrc, kLine, "CRC"},
    {Message::kFieldCompressedSize, kLine, "compressed size"},
    {Message::kFieldSize, kLine, "size"},
    {Message::kArchiveNameIsFolder, kLine,
     "it names a folder, not an archive; nothing was changed"},
    {Message::kLinkDangling, kLine, "is a link to a missing file; left as it is"},
    {Message::kLinkUnsafe, kLine,
     "is a link that another user made in a folder others may write; it is not followed, and "
     "nothing was changed"},
    {Message::kLinkLoop, kLine, "is a link that leads on through too many links; left as it is"},
    {Message::kRecordIsLink, kLine, "is a link"},
    {Message::kRecordNotRegular, kLine, "is not a regular file"},
    {Message::kRecordOtherOwner, kLine, "belongs to another user"},
    {Message::kRecordOpenToOthers, kLine, "may be written by other users"},
    {Message::kRecordOldFormat, kLine,
     "is of an earlier format, which cannot prove what it belongs to"},
    {Message::kRecordUnknown, kLine, "is not an undo record of PKZIP"},
    {Message::kRecordIncomplete, kLine, "is incomplete"},
    {Message::kRecordNoArchive, kLine, "belongs to an archive that is no longer there"},
    {Message::kRecordOtherFile, kLine, "belongs to another file"},
    {Message::kRecordLength, kLine, "does not fit the archive's length"},
    {Message::kRecordProof, kLine, "does not match the archive's bytes in front of the update"},
    {Message::kCopyOwnerNotKept, kLine,
     "cannot be rewritten with its owner and group kept ({reason})", kLeftUnchanged},
    {Message::kArchiveReplaced, kLine,
     "was replaced by another file meanwhile; that file is kept, and this update was dropped"},
    {Message::kArchiveMadeMeanwhile, kLine,
     "was made by another program meanwhile; that file is kept, and this update was dropped"},
});

// Proves that a message's value is the index of its row. The lines of a run take 0 to 13, so
// kBadSwitch is 14; were its row left out, the row of kNoArchive (15) would stand at index 14 and
// the loop would return false.
constexpr bool rows_in_order() {
  for (std::size_t index = 0; index < kMessages.size(); ++index) {
    if (static_cast<std::size_t>(kMessages[index].message) != index) return false;
  }
  // Catches rows missing at the end, which the loop cannot see. The last enumerator is named here,
  // so a message added after kArchiveMadeMeanwhile has to take its place in this comparison.
  return static_cast<std::size_t>(Message::kArchiveMadeMeanwhile) + 1 == kMessages.size();
}
static_assert(rows_in_order(), "one row for each message, in the order of the enum");

const MessageRow& row_of(Message message) {
  // There is no range check: the value must be a declared Message, and the assertion above then
  // puts the index inside the table.
  return kMessages[static_cast<std::size_t>(message)];
}

// The fields, with the owner's name made.
struct Blanks {
  // Only a reference, so a Blanks must not outlive the fields it was made from; fill() keeps it
  // local. The owner is a string of its own because the fields hold a user number, and field()
  // needs text it can return a view of.
  const MessageFields& fields;
  std::string owner;
};

// Maps the word between two braces to its value. The view it returns points into blanks or into
// the caller's strings, and fill() copies it at once.
std::string_view field(const Blanks& blanks, std::string_view name) {
  const MessageFields& fields = blanks.fields;
  if (name == "owner") return blanks.owner;
  if (name == "archive") return fields.archive;
  if (name == "file") return fields.file;
  if (name == "reason") return fields.reason;
  if (name == "count") return fields.count;
  if (name == "record") return fields.record;
  if (name == "command") return fields.command;
  // An unknown name gives an empty text, so a misspelt blank in the table drops out of the
  // sentence without an error.
  return {};
}

std::string fill(std::string_view text, const MessageFields& fields) {
  // The owner is looked up only when one was given; the optional keeps user 0 apart from no user
  // at all.
  const Blanks blanks{.fields = fields,
                      .owner = fields.owner ? dos::owner_name(*fields.owner) : std::string()};
  std::string filled;
  filled.reserve(text.size() + 64);
  std::size_t at = 0;
  // Each turn copies the plain text up to a blank, then the blank's value. In "{archive}:
  // {reason}" the first blank spans 0 to 8, so "archive" is looked up and at becomes 9; the next
  // brace opens at 11, ": " is copied, and the second blank closes at 18, which leaves at equal to
  // the length 19 and ends the loop.
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    // No complete blank is left: there is no opening brace, or one that is never closed. The rest
    // is copied as it is, a lone brace included.
    if (close == std::string_view::npos) {
      filled.append(text.substr(at));
      break;
    }
    filled.append(text.substr(at, open - at));
    // The value goes straight to the result and is not searched for blanks, so a file named
    // {A}.TXT keeps its braces.
    filled.append(field(blanks, text.substr(open + 1, close - open - 1)));
    at = close + 1;
  }
  return filled;
}

// The row's text with its blanks filled, and its ending.
std::string row_text(Message message, const MessageFields& fields) {
  const MessageRow& row = row_of(message);
  // A clause's own ending is added here too, and so becomes part of the {reason} that the outer
  // message quotes.
  return fill(row.text, fields) + std::string(row.ending);
}

}  // namespace

// Builds the labels of the entries first and then puts them into the clause. An overlap of entry
// 0, A.TXT, with entry 1, B.TXT, gives "entry 1 (A.TXT) overlaps entry 2 (B.TXT)".
std::string damage_text(const EntryDamage& damage) {
  const auto label = [](std::size_t entry, const std::string& name) {
    // Positions count from 0 in the damage and from 1 in the text.
    return row_text(Message::kEntryLabel, {.file = name, .count = std::to_string(entry + 1)});
  };
  const std::string entry = label(damage.entry, damage.name);
  // {reason} has one of two uses here: in an overlap it is the second entry's label, otherwise the
  // name of the field that differs. Without a field it is empty, which suits the clauses that have
  // no {reason}. The field's text is taken unfilled, so the field rows must not contain blanks.
  const std::string other = damage.clause == Message::kDamageOverlap
                                ? label(damage.other_entry, damage.other_name)
                                : std::string(damage.field ? row_of(*damage.field).text : "");
  return row_text(damage.clause, {.file = entry, .reason = other});
}

// Several sources can supply {reason}, and the first one present wins: damage, then a clause, then
// a text given by the caller, then the error number. With none of them it stays empty.
std::string message_text(Message message, const MessageFields& fields) {
  // A DOS error goes before an errno when both are set, and 0 means none. strerror's text is
  // copied into the string here, since a later call may overwrite it.
  const std::string error_text = fields.dos_error != 0
                                     ? std::string(dos::error_message(fields.dos_error))
                                 : fields.error != 0 ? std::strerror(fields.error)
                                                     : "";
  std::string clause_text;
  if (fields.clause) {
    // A clause sees only the error's text and the count; a blank such as {file} in a clause used
    // this way would come out empty.
    clause_text = row_text(*fields.clause, {.reason = error_text, .count = fields.count});
  }
  MessageFields filled = fields;
  // This string, like clause_text and error_text, is a named local because filled.reason only
  // views it; it has to live until row_text() has returned.
  const std::string damage = fields.damage ? damage_text(*fields.damage) : "";
  if (fields.damage) {
    filled.reason = damage;
  } else if (fields.clause) {
    // With kArchiveRefused, the clause kCopyOwnerNotKept and the error EPERM, the clause first
    // becomes "cannot be rewritten with its owner and group kept (Operation not permitted); left
    // unchanged", and the outer text then puts the archive's path in front of it.
    filled.reason = clause_text;
  } else if (fields.reason.empty()) {
    // Reached only when the caller gave no text, so an explicit reason is not replaced by the
    // error's.
    filled.reason = error_text;
  }
  return row_text(message, filled);
}

dos::ExitStatus message_status(Message message) {
  // Read from the same row as the text, so what is printed and how the run ends are changed in one
  // place.
  return row_of(message).status;
}

}  // namespace pkzip
