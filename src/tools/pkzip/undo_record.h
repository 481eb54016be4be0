#pragma once
// The undo record of an in-place update: the bytes of the archive from the cut point to
// its end, saved before the archive changes. Where the file system takes user attributes, the
// saved bytes are written into the archive itself, past both its old and its new end, and a
// small record of fixed fields that finds and checks them is the archive's attribute
// user.pkzip-undo: small enough to stay in the inode, set whole or not at all, and made lasting
// with the saved bytes by the archive's own flush, without a new file or block. Where the file
// system refuses the attribute, or more than kMaxSavedInArchive bytes are saved (where writing
// them, and freeing them again by the cut, costs more than a new file does), the whole record
// is a file beside the archive, ".<archive name>.pkzip-undo".
//
// The attribute, integers little-endian:
//   8 bytes  "PKZUNDO4"
//   8 bytes  the archive's old length
//   8 bytes  the cut point: where the saved bytes begin in the old archive
//   8 bytes  the archive's new length
//   4 bytes  CRC-32 of the new bytes from the cut point to the new length
//   4 bytes  how many bytes just before the cut point the proof covers
//   4 bytes  the proof: CRC-32 of those bytes, which the update never changes
//   4 bytes  CRC-32 of the saved bytes (old length - cut point of them), which lie in the
//            archive from the larger of its old and its new length on
//   4 bytes  CRC-32 of everything before it
// The attribute is set before the saved bytes are written: a length of the archive that
// reaches past its old end is journaled after it, so saved bytes never last without it.
//
// The record file, and the attribute of earlier runs, which is read still:
//   8 bytes  "PKZUNDO3"
//   8 bytes  device number of the archive it belongs to
//   8 bytes  its inode number
//   8 bytes  the archive's old length
//   8 bytes  the cut point: where the saved bytes begin
//   8 bytes  how many bytes are saved (old length - cut point)
//   8 bytes  the archive's new length
//   4 bytes  CRC-32 of the new bytes from the cut point to the new length
//   8 bytes  how many bytes just before the cut point the proof covers
//   4 bytes  the proof: CRC-32 of those bytes, which the update never changes
//   n bytes  the saved bytes
//   4 bytes  CRC-32 of everything before it
// A record shorter or longer than that, or with another CRC, or whose first bytes are zeros
// (a file's length written back before its data), was torn while being written, which happens
// only before the archive's first byte changes: the record is flushed before the archive is
// written.
//
// The proof covers the last kMaxProofBytes before the cut point at most and kMinProofBytes at
// least (the in-place update is not taken with fewer bytes in front of the cut): a record
// whose proof no longer matches was left by an update of an earlier file or copy, and must not
// be applied. When and whether a record found is acted on is decided by undo_recovery.h.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/pkzip/bytes.h"

namespace pkzip {

inline constexpr std::uint64_t kMinProofBytes = 64;
inline constexpr std::uint64_t kMaxProofBytes = std::uint64_t{64} << 10;

std::filesystem::path undo_path(const std::filesystem::path& target);

struct UndoRecord {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t old_length = 0;
  std::uint64_t cut = 0;
  Bytes tail;
  std::uint64_t new_length = 0;
  std::uint32_t new_tail_crc = 0;
  std::uint64_t proof_length = 0;
  std::uint32_t proof_crc = 0;
};

// CRC-32 of bytes, as the record keeps it.
std::uint32_t undo_checksum(const unsigned char* bytes, std::size_t count);

// The proof of the archive open as fd for a cut point: the length it covers and its CRC; an
// error when fewer than kMinProofBytes lie before the cut (EINVAL) or they cannot be read.
struct Proof {
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  bool operator==(const Proof&) const = default;
};
Result<Proof> proof_before(int fd, std::uint64_t cut);

// What the bytes of a record file are.
enum class RecordForm {
  kRecord,     // a whole record of this format
  kTorn,       // a record of this format cut short or damaged while being written
  kAttached,   // a whole attribute record whose saved bytes lie in the archive
  kOldFormat,  // a record of the earlier format, which carries no proof
  kUnknown,    // not an undo record at all
};

struct DecodedRecord {
  RecordForm form = RecordForm::kUnknown;
  UndoRecord record;            // meaningful for kRecord and kAttached, whose tail is empty
  std::uint32_t saved_crc = 0;  // for kAttached: the CRC-32 of the saved bytes
};

DecodedRecord decode_undo(const Bytes& bytes);

inline constexpr std::size_t kMaxSavedInArchive = std::size_t{1} << 20;

// Where the saved bytes of an attribute record lie in the archive.
std::uint64_t saved_at(const UndoRecord& record);

// The largest attribute the archiver reads: larger ones read as cut short.
inline constexpr std::size_t kMaxAttachedRecord = 3072;
inline constexpr const char* kUndoAttribute = "user.pkzip-undo";

enum class UndoForm { kAttribute, kFile };

// Writes the record for the archive open as fd: as its attribute, with the saved bytes past
// the archive's old and new end, flushed; or as a new file (never through one already there),
// flushed, and its folder too where the file's flush does not make its name last (folder.h).
// The form it took, or the error, in which case no record of its own is left and the archive
// is as it was.
Result<UndoForm> write_undo(int fd, const std::filesystem::path& target, const UndoRecord& record);

// The record in the attribute of the archive open as fd: nothing when it has none.
Result<std::optional<Bytes>> read_undo_attribute(int fd);

// Removes the record of that form; the error when it stays. Not flushed: a record that comes
// back after a crash finds the update finished, or the old archive put back, and is removed
// again. A shortening of the archive made before it is journaled before it.
Status remove_undo(int fd, const std::filesystem::path& target, UndoForm form);

// How a message names the record of that form.
std::string undo_name(const std::filesystem::path& target, UndoForm form);

// Puts the saved bytes back into the archive open as fd and cuts it to its old length,
// flushed; the record stays.
Status apply_undo(int fd, const UndoRecord& record);

}  // namespace pkzip
