#pragma once
// The exit statuses of the Z: programs, COMMAND.COM and PKZIP.EXE, and what each means.
// The interpreter ends with the status of the program it ran, or with one of its own when
// it could not run it; those are kept apart from the archiver's. New statuses are added
// as new rows; a status never changes its number or its meaning.

#include <array>
#include <string>
#include <string_view>

namespace dos {

enum class ExitStatus : int {
  kSuccess = 0,
  kArchiverUsage = 1,
  kArchiverFileMissing = 2,
  kArchiverRefused = 3,
  kArchiverWriteFailed = 4,
  kArchiverDiskFull = 5,
  kArchiverInUse = 6,
  kArchiverDamaged = 7,
  kArchiverEncrypted = 8,
  kArchiverSplit = 9,
  kArchiverLeadingData = 10,
  kArchiverTrailingData = 11,
  kArchiverNotZip = 12,
  kArchiverUndoRecordRefused = 13,
  kArchiverForeignLink = 14,
  kArchiverForeignArchive = 15,
  kArchiverReadOnly = 16,
  kArchiverNotListed = 17,
  kArchiverNotAFile = 18,
  kArchiverForeignFile = 19,
  kInterpreterCannotStart = 126,
  kInterpreterNotFound = 127,
};

struct ExitStatusRow {
  ExitStatus status = ExitStatus::kSuccess;
  std::string_view program;  // "PKZIP.EXE", "COMMAND.COM"
  std::string_view meaning;  // short, lower case: it follows "status N, " in the batch report
};

inline constexpr auto kExitStatuses = std::to_array<ExitStatusRow>({
    {ExitStatus::kSuccess, "PKZIP.EXE", "the archive was updated"},
    {ExitStatus::kArchiverUsage, "PKZIP.EXE", "the command line is wrong"},
    {ExitStatus::kArchiverFileMissing, "PKZIP.EXE", "a file to add is missing"},
    {ExitStatus::kArchiverRefused, "PKZIP.EXE", "not a ZIP archive it may update"},
    {ExitStatus::kArchiverWriteFailed, "PKZIP.EXE", "the archive could not be written"},
    {ExitStatus::kArchiverDiskFull, "PKZIP.EXE", "the disk is full"},
    {ExitStatus::kArchiverInUse, "PKZIP.EXE", "the archive is in use by another program"},
    {ExitStatus::kArchiverDamaged, "PKZIP.EXE", "the archive is damaged"},
    {ExitStatus::kArchiverEncrypted, "PKZIP.EXE", "the archive's copy of the file is encrypted"},
    {ExitStatus::kArchiverSplit, "PKZIP.EXE", "the archive is split over several disks"},
    {ExitStatus::kArchiverLeadingData, "PKZIP.EXE",
     "the archive has data in front of its first entry"},
    {ExitStatus::kArchiverTrailingData, "PKZIP.EXE", "the archive has data after its end record"},
    {ExitStatus::kArchiverNotZip, "PKZIP.EXE", "not a ZIP archive"},
    {ExitStatus::kArchiverUndoRecordRefused, "PKZIP.EXE",
     "an undo record beside it is not its own or not the archive's; remove the record that "
     "PKZIP names (rm .NAME.pkzip-undo in the archive's folder) and stamp it again"},
    {ExitStatus::kArchiverForeignLink, "PKZIP.EXE",
     "a link on its path was made by another user in a folder others may write"},
    {ExitStatus::kArchiverForeignArchive, "PKZIP.EXE",
     "the archive belongs to another user and lies in a folder others may write"},
    {ExitStatus::kArchiverReadOnly, "PKZIP.EXE", "the archive is read-only"},
    {ExitStatus::kArchiverNotListed, "PKZIP.EXE",
     "the archive's name now leads to another file than the one listed"},
    {ExitStatus::kArchiverNotAFile, "PKZIP.EXE",
     "the archive or a file to add is not a file (a pipe, a device or a socket)"},
    {ExitStatus::kArchiverForeignFile, "PKZIP.EXE",
     "a file to add belongs to another user and lies in a folder others may write"},
    {ExitStatus::kInterpreterCannotStart, "COMMAND.COM", "the archiver could not be started"},
    {ExitStatus::kInterpreterNotFound, "COMMAND.COM", "the archiver was not found"},
});

// A status above this one means that signal (status - kSignalBase) ended the program.
inline constexpr int kSignalBase = 128;

constexpr int status_number(ExitStatus status) {
  return static_cast<int>(status);
}

// What an exit status means: the table's meaning, "ended by signal N" above kSignalBase,
// and "an unknown status" otherwise.
std::string exit_status_meaning(int status);

}  // namespace dos
