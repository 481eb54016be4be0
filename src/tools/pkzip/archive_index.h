#pragma once
// What an archive holds, read once: its end records, found from the end of the file, and
// every central directory record, decoded whole. Planning and the in-place update work from
// this index; only the check of the entries (entry_check.h) reads their local headers.
//
// The end record is the one the common readers take, the last signature in the file; where its
// comment does not reach the end (or the padding there: NUL bytes, or one line end, which an
// update drops) but an earlier one's does, the archive is ambiguous.
//
// The layout check: an archive split over several disks cannot be rewritten from one part,
// bytes behind the end record would be lost on rewriting, and an end record whose offsets
// cannot fit, in a file that begins with an entry, is damaged; such archives are refused.
// Bytes in front of the first entry (a self-extracting program) are kept as they stand, with
// the offsets in the form the archive uses: counted from the start of the file, or from the
// end of those bytes (ArchiveEnd::shift). The index also tells whether
// every entry begins in front of the central directory, on the first disk, at an offset of
// its own, and where the one stored last ends, with its data descriptor: the in-place update
// relies on that.
//
// A central directory larger than kMaxDirectorySize leaves records empty, and the plan
// refuses the archive as too large; one that is not exactly the records the end record
// announces leaves them empty too, and the plan refuses the archive as damaged.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pkzip/bytes.h"

namespace pkzip {

inline constexpr std::uint64_t kMaxDirectorySize = std::uint64_t{256} << 20;
// The most NUL bytes after the end record taken for padding, not data: a block of 10,240 bytes
// (as a tape archiver writing to a pipe pads its output).
inline constexpr std::uint64_t kMaxPadding = 10240;

enum class Layout {
  kEmptyFile,  // 0 bytes: no archive at all
  kArchive,
  kSplit,  // one part of an archive over several disks
  kLeadingData,
  kTrailingData,
  kAmbiguousEnd,  // a second end record lies in the comment of the one that reaches the end
  kBadLocator,    // the ZIP64 end locator points where no ZIP64 end record lies
  kCutShort,      // the end record's comment runs past the end of the file
  kDamagedEnd,    // the file begins with an entry, but the end record's offsets do not fit
  kNoEndRecord,   // not an archive at all
  kUnreadable,
};

// The fixed part of the end record.
struct EndRecord {
  std::uint16_t disk = 0;
  std::uint16_t directory_disk = 0;
  std::uint16_t disk_entries = 0;
  std::uint16_t entries = 0;
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
};

// The fixed part of the ZIP64 end record, and its locator.
struct End64Record {
  std::uint64_t record_length = 0;  // of the rest of the record
  std::uint16_t made_by = 0;
  std::uint16_t needed = 0;
  std::uint32_t disk = 0;
  std::uint32_t directory_disk = 0;
  std::uint64_t disk_entries = 0;
  std::uint64_t entries = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
};
struct End64Locator {
  std::uint32_t disk = 0;
  std::uint64_t record_offset = 0;
  std::uint32_t disks = 0;
};

// The records at the end of an archive, as found in the file.
struct ArchiveEnd {
  std::uint64_t end_offset = 0;  // of the end record
  EndRecord record;
  Bytes comment;
  std::optional<std::uint64_t> end64_offset;  // of the ZIP64 end record, when there is one
  End64Record record64;
  End64Locator locator;
  // From the ZIP64 end record when there is one, else from the end record.
  std::uint64_t directory_offset = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t entry_count = 0;
  bool single_disk = true;
  // Bytes in front of the archive that its offsets do not count (an archive appended to a
  // program without its offsets moved). The offsets above, and those of the records, are
  // places in the file; the writer takes this off again.
  std::uint64_t shift = 0;
  // Where the records after the central directory begin.
  std::uint64_t directory_end() const { return end64_offset.value_or(end_offset); }
};

// One central directory record, decoded, with the figures of a ZIP64 extra field in place of
// the fields it stands in for. Its byte view points into the central directory it was decoded
// from, which the index keeps for as long as any copy of it lives; its parts are spans of that
// view, kept as lengths and places so that an index of many records stays small.
struct CentralRecord {
  std::span<const unsigned char> bytes;  // the whole record: fixed part, name, extra, comment
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_offset = 0;
  std::uint32_t crc = 0;
  std::uint32_t disk = 0;
  std::uint32_t external_attributes = 0;
  std::uint32_t offset_at = 0;   // where in bytes the field that holds local_offset lies
  std::uint32_t unicode_at = 0;  // where in bytes the Unicode path's name lies
  std::uint16_t made_by = 0;
  std::uint16_t needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint16_t internal_attributes = 0;
  std::uint16_t name_length = 0;
  std::uint16_t extra_length = 0;
  std::uint16_t comment_length = 0;
  std::uint16_t unicode_length = 0;
  bool size_known = true;    // false when the size stands only in a ZIP64 field that is missing
  bool offset_wide = false;  // local_offset stands in the ZIP64 extra field's 8 bytes

  std::string_view name() const { return text_at(kNameAt, name_length); }  // as stored
  std::span<const unsigned char> extra() const {
    return bytes.subspan(kNameAt + name_length, extra_length);
  }
  std::span<const unsigned char> comment() const {
    return bytes.subspan(kNameAt + name_length + extra_length, comment_length);
  }
  // The name of an Info-ZIP Unicode path field whose check of the stored name holds: what the
  // common readers show in place of the stored name. Empty when there is none.
  std::string_view unicode_name() const { return text_at(unicode_at, unicode_length); }

 private:
  static constexpr std::size_t kNameAt = 46;
  std::string_view text_at(std::size_t at, std::size_t length) const {
    return {reinterpret_cast<const char*>(bytes.data()) + at, length};
  }
};

static_assert(sizeof(CentralRecord) <= 88, "an index of many records stays as small as it was");

// The record's Unix owner extra field, whole (empty when it has none).
std::span<const unsigned char> unix_owner_of(const CentralRecord& record);

// How the entries lie in the file.
struct EntryLayout {
  // Every entry is on the first disk, in front of the central directory, and none begins
  // where an earlier one stored last so far begins.
  bool in_front_of_directory = false;
  std::optional<std::size_t> last;  // the entry stored last, by its local header's offset
  // The last entry, with its data descriptor when it has one, ends exactly where the central
  // directory begins, and its local header and descriptor agree with its central record
  // (entry_check.h).
  bool last_ends_at_directory = false;
};

struct ArchiveIndex {
  Layout layout = Layout::kUnreadable;
  ArchiveEnd end;                                     // meaningful when layout is kArchive
  std::shared_ptr<const Bytes> directory;             // the central directory's bytes, as read
  std::optional<std::vector<CentralRecord>> records;  // nothing when they cannot be read
  std::optional<std::size_t> malformed_extra;  // without records: the one whose extra field is bad
  EntryLayout entries;                         // meaningful when records are there

  // The entry of a name: the first of exactly that name (stored, or as its Unicode path), else
  // the first that carries it in another case of its ASCII letters. Nothing when none has it.
  std::optional<std::size_t> find(const std::string& name) const;
  // The first folder entry of that name ("NAME/"), in any case of its ASCII letters.
  std::optional<std::size_t> find_folder(const std::string& name) const;
  // How many entries carry exactly that name, as stored.
  std::size_t count_exact(const std::string& name) const;
  // How many entries carry that name in any case of its ASCII letters (carries_name).
  std::size_t count_any_case(const std::string& name) const;
};

// A stored name as it may be shown on a terminal: control bytes become '?'.
std::string printable_name(std::string_view name);

// Whether a record carries name as the readers see it: as its stored name or its Unicode path,
// either of them in any case of its ASCII letters.
bool carries_name(const CentralRecord& record, std::string_view name);

// Whether two stored names differ at most in the case of ASCII letters.
bool same_name_but_case(std::string_view a, std::string_view b);

// fd: the archive open for reading; size: its length in bytes.
ArchiveIndex read_index(int fd, std::uint64_t size);

// Decodes a central directory of count records; nothing when the bytes are not exactly count
// well-formed records, with the position of the record whose extra field is malformed in
// malformed when that is why. The records' views point into directory.
std::optional<std::vector<CentralRecord>> decode_central_directory(
    const Bytes& directory, std::uint64_t count, std::optional<std::size_t>* malformed = nullptr);

}  // namespace pkzip
