#include "tools/pkzip/archive_index.h"

#include <string.h>

#include <algorithm>
#include <span>

#include <zlib.h>

#include "dos/text.h"
#include "tools/pkzip/entry_check.h"
#include "tools/pkzip/reader.h"
#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

namespace {

std::span<const unsigned char> span_of(const Bytes& bytes) {
  return {bytes.data(), bytes.size()};
}

ArchiveIndex with_layout(Layout layout) {
  ArchiveIndex index;
  index.layout = layout;
  return index;
}

EndRecord decode_end(Reader& reader) {
  reader.magic(kEndMagic);
  EndRecord record;
  record.disk = reader.u16();
  record.directory_disk = reader.u16();
  record.disk_entries = reader.u16();
  record.entries = reader.u16();
  record.directory_size = reader.u32();
  record.directory_offset = reader.u32();
  return record;
}

End64Record decode_end64(Reader& reader) {
  reader.magic(kEnd64Magic);
  End64Record record;
  record.record_length = reader.u64();
  record.made_by = reader.u16();
  record.needed = reader.u16();
  record.disk = reader.u32();
  record.directory_disk = reader.u32();
  record.disk_entries = reader.u64();
  record.entries = reader.u64();
  record.directory_size = reader.u64();
  record.directory_offset = reader.u64();
  return record;
}

End64Locator decode_locator(Reader& reader) {
  reader.magic(kEnd64LocatorMagic);
  End64Locator locator;
  locator.disk = reader.u32();
  locator.record_offset = reader.u64();
  locator.disks = reader.u32();
  return locator;
}

// Whether the bytes after an end record's comment are padding: NUL bytes alone (as a writer
// to a pipe fills its last block), or one line end.
bool is_padding(std::span<const unsigned char> after) {
  const std::string_view text(reinterpret_cast<const char*>(after.data()), after.size());
  if (text == "\n" || text == "\r\n") return true;
  return after.size() <= kMaxPadding && text.find_first_not_of('\0') == std::string_view::npos;
}

// The end record in the file's last bytes, as the common readers find it: the last signature
// in the file. It is the archive's when its comment reaches to the end of the file, or to
// padding there, and no earlier signature's comment reaches the end too; else the signatures
// disagree (one lies inside the other's comment), and the archive is ambiguous.
struct EndSearch {
  std::optional<std::uint64_t> offset;  // in tail
  bool saw_magic = false;
  bool ambiguous = false;
  bool cut_short = false;  // the last one's comment runs past the end of the file
};
EndSearch search_end(const Bytes& tail) {
  EndSearch search;
  // The signatures from the end backwards: memrchr finds the first byte of each.
  const auto signature_before = [&](std::size_t end) -> std::size_t {
    for (std::size_t at = end; at > 0;) {
      const void* found = memrchr(tail.data(), kEndMagic[0], at);
      if (found == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - tail.data());
      if (at + kEndMagic.size() <= tail.size() &&
          starts_with_magic(span_of(tail).subspan(at), kEndMagic)) {
        return at;
      }
    }
    return std::string_view::npos;
  };
  const auto comment_end = [&](std::size_t at) {
    return at + kEndSize + Reader(span_of(tail)).at(at + 20).u16();
  };
  const std::size_t last = signature_before(tail.size() - kEndSize + 1);
  if (last == std::string_view::npos) return search;
  search.saw_magic = true;
  const std::size_t last_end = comment_end(last);
  search.cut_short = last_end > tail.size();
  const bool last_fits = last_end == tail.size() ||
                         (last_end < tail.size() && is_padding(span_of(tail).subspan(last_end)));
  for (std::size_t at = last; at > 0;) {
    at = signature_before(at);
    if (at == std::string_view::npos) break;
    if (comment_end(at) == tail.size()) {
      search.ambiguous = true;
      search.offset = at;
      return search;
    }
  }
  if (last_fits) search.offset = last;
  return search;
}

// Reads the ZIP64 end records named by a locator just before the end record, when there is
// one; the layout found otherwise.
std::optional<Layout> read_end64(int fd, ArchiveEnd& end) {
  if (end.end_offset < kEnd64LocatorSize) return std::nullopt;
  const auto locator = read_at(fd, end.end_offset - kEnd64LocatorSize, kEnd64LocatorSize);
  if (!locator) return Layout::kUnreadable;
  if (!starts_with_magic(span_of(*locator), kEnd64LocatorMagic)) return std::nullopt;
  Reader locator_reader(span_of(*locator));
  end.locator = decode_locator(locator_reader);
  if (end.locator.disk != 0 || end.locator.disks > 1) return Layout::kSplit;
  // The ZIP64 end record lies in front of its locator.
  const std::uint64_t record_offset = end.locator.record_offset;
  const std::uint64_t locator_offset = end.end_offset - kEnd64LocatorSize;
  const auto record64 =
      record_offset <= locator_offset && locator_offset - record_offset >= kEnd64Size
          ? read_at(fd, record_offset, kEnd64Size)
          : Result<Bytes>(SystemError{EIO});
  std::uint64_t found_at = record_offset;
  Result<Bytes> found = record64;
  if (!found || !starts_with_magic(span_of(*found), kEnd64Magic)) {
    // Bytes put in front of an archive whose offsets do not count them: the record lies just
    // in front of its locator, that many bytes further on.
    found_at = locator_offset - std::min(locator_offset, kEnd64Size);
    found = found_at > record_offset ? read_at(fd, found_at, kEnd64Size)
                                     : Result<Bytes>(SystemError{EIO});
    if (!found || !starts_with_magic(span_of(*found), kEnd64Magic)) return Layout::kBadLocator;
    end.shift = found_at - record_offset;
  }
  Reader reader(span_of(*found));
  end.record64 = decode_end64(reader);
  end.end64_offset = found_at;
  end.directory_offset = end.record64.directory_offset;
  end.directory_size = end.record64.directory_size;
  end.entry_count = end.record64.entries;
  end.single_disk = end.single_disk && end.record64.disk == 0 && end.record64.directory_disk == 0 &&
                    end.record64.disk_entries == end.entry_count && end.locator.disk == 0 &&
                    end.locator.disks <= 1;
  return std::nullopt;
}

// The layout of the file and its end records.
Layout read_end(int fd, std::uint64_t size, ArchiveEnd& end) {
  if (size == 0) return Layout::kEmptyFile;
  if (size < kEndSize) return Layout::kNoEndRecord;
  const std::uint64_t tail_size = std::min(size, kEndSize + kMaxComment + kMaxPadding);
  const std::uint64_t tail_offset = size - tail_size;
  const auto tail = read_at(fd, tail_offset, tail_size);
  if (!tail) return Layout::kUnreadable;
  const EndSearch search = search_end(*tail);
  if (!search.offset && search.cut_short) return Layout::kCutShort;
  if (!search.offset) return search.saw_magic ? Layout::kTrailingData : Layout::kNoEndRecord;
  if (search.ambiguous) return Layout::kAmbiguousEnd;

  Reader reader = Reader(span_of(*tail)).at(*search.offset);
  end.end_offset = tail_offset + *search.offset;
  end.record = decode_end(reader);
  const std::span<const unsigned char> comment = reader.bytes(reader.u16());
  end.comment.assign(comment.begin(), comment.end());
  end.directory_offset = end.record.directory_offset;
  end.directory_size = end.record.directory_size;
  end.entry_count = end.record.entries;
  end.single_disk = end.record.disk == 0 && end.record.directory_disk == 0 &&
                    end.record.disk_entries == end.entry_count;
  if (const std::optional<Layout> found = read_end64(fd, end)) return *found;
  if (!end.single_disk) return Layout::kSplit;

  // Where the central directory lies in the file, by the records that follow it.
  const std::uint64_t directory_end = end.directory_end();
  if (directory_end < end.directory_size) return Layout::kDamagedEnd;
  const std::uint64_t found_at = directory_end - end.directory_size;
  const auto first = read_at(fd, 0, std::min<std::uint64_t>(size, kLocalMagic.size()));
  if (!first) return Layout::kUnreadable;
  const bool entry_first = starts_with_magic(span_of(*first), kLocalMagic);
  // Offsets that fall short of it by the same amount were not moved past bytes put in front
  // (a program): they count from those bytes' end, where an entry must then begin. Unless the
  // file begins with an entry: then the end record is wrong.
  if (end.shift == 0 && found_at > end.directory_offset && !entry_first) {
    const std::uint64_t shift = found_at - end.directory_offset;
    const auto entry = read_at(fd, shift, kLocalMagic.size());
    if (!entry || (end.directory_size != 0 && !starts_with_magic(span_of(*entry), kLocalMagic))) {
      return Layout::kLeadingData;
    }
    end.shift = shift;
  }
  if (end.directory_offset + end.shift != found_at) {
    return entry_first ? Layout::kDamagedEnd : Layout::kLeadingData;
  }
  end.directory_offset = found_at;
  return Layout::kArchive;
}

// Fills the fields a ZIP64 extra field stands in for: those whose 32-bit (or 16-bit) field
// holds its maximum, in the order uncompressed size, compressed size, offset, disk.
bool decode_zip64(Reader& field, CentralRecord& record, const unsigned char* record_start) {
  if (record.uncompressed_size == kMax32) {
    record.uncompressed_size = field.u64();
    record.size_known = field.ok();
  }
  if (record.compressed_size == kMax32) record.compressed_size = field.u64();
  if (record.local_offset == kMax32) {
    const std::span<const unsigned char> wide = field.bytes(8);
    record.offset_at = static_cast<std::uint32_t>(wide.data() - record_start);
    record.offset_wide = true;
    record.local_offset = Reader(wide).u64();
  }
  if (record.disk == kMax16) record.disk = field.u32();
  return field.ok();
}

// An Info-ZIP Unicode path field: version 1, the CRC-32 of the stored name it stands for, and
// the name in UTF-8. Taken only where the CRC matches, as the readers take it.
void decode_unicode_path(Reader& field, CentralRecord& record, std::string_view stored,
                         const unsigned char* record_start) {
  const std::span<const unsigned char> version = field.bytes(1);
  const std::uint32_t crc = field.u32();
  if (!field.ok() || version[0] != 1) return;
  const std::span<const unsigned char> name = field.bytes(field.remaining());
  const auto stored_bytes = reinterpret_cast<const unsigned char*>(stored.data());
  if (crc != crc32_z(crc32(0L, Z_NULL, 0), stored_bytes, stored.size())) return;
  record.unicode_at = static_cast<std::uint32_t>(name.data() - record_start);
  record.unicode_length = static_cast<std::uint16_t>(name.size());
}

bool decode_extra_fields(std::span<const unsigned char> extra, std::string_view stored,
                         const unsigned char* record_start, CentralRecord& record) {
  Reader reader(extra);
  while (reader.remaining() >= 4) {
    const std::uint16_t id = reader.u16();
    const std::span<const unsigned char> data = reader.bytes(reader.u16());
    if (!reader.ok()) return false;
    Reader field(data);
    if (id == kZip64ExtraId && !decode_zip64(field, record, record_start)) return false;
    if (id == kUnicodePathExtraId) decode_unicode_path(field, record, stored, record_start);
  }
  // Fewer than a field's header left over are stray bytes, which the readers pass over and
  // every route keeps as they stand.
  return reader.ok();
}

// One record at the reader; nothing when it is not a well-formed record.
std::optional<CentralRecord> decode_record(Reader& reader, bool& extra_malformed) {
  const std::size_t start = reader.offset();
  CentralRecord record;
  reader.magic(kCentralMagic);
  record.made_by = reader.u16();
  record.needed = reader.u16();
  record.flags = reader.u16();
  record.method = reader.u16();
  record.dos_time = reader.u16();
  record.dos_date = reader.u16();
  record.crc = reader.u32();
  record.compressed_size = reader.u32();
  record.uncompressed_size = reader.u32();
  record.size_known = record.uncompressed_size != kMax32;
  const std::uint16_t name_length = reader.u16();
  const std::uint16_t extra_length = reader.u16();
  const std::uint16_t comment_length = reader.u16();
  record.disk = reader.u16();
  record.internal_attributes = reader.u16();
  record.external_attributes = reader.u32();
  record.offset_at = static_cast<std::uint32_t>(reader.offset() - start);
  record.local_offset = reader.u32();
  const std::span<const unsigned char> name = reader.bytes(name_length);
  const std::span<const unsigned char> extra = reader.bytes(extra_length);
  reader.skip(comment_length);
  if (!reader.ok()) return std::nullopt;
  record.name_length = name_length;
  record.extra_length = extra_length;
  record.comment_length = comment_length;
  const std::string_view stored(reinterpret_cast<const char*>(name.data()), name.size());
  if (!decode_extra_fields(extra, stored, name.data() - kCentralSize, record)) {
    extra_malformed = true;
    return std::nullopt;
  }
  record.bytes = reader.at(start).bytes(reader.offset() - start);
  return record;
}

// How the entries lie, from their central records alone; last_ends_at_directory is left to
// the entry check.
EntryLayout lay_out(const std::vector<CentralRecord>& records, std::uint64_t directory_offset) {
  EntryLayout layout;
  for (std::size_t index = 0; index < records.size(); ++index) {
    const CentralRecord& record = records[index];
    if (record.disk != 0 || record.local_offset >= directory_offset) return layout;
    const std::optional<std::size_t>& last = layout.last;
    if (last && record.local_offset == records[*last].local_offset) return layout;
    if (!last || record.local_offset > records[*last].local_offset) layout.last = index;
  }
  layout.in_front_of_directory = true;
  return layout;
}

}  // namespace

bool carries_name(const CentralRecord& record, std::string_view name) {
  return same_name_but_case(record.name(), name) ||
         (record.unicode_length != 0 && same_name_but_case(record.unicode_name(), name));
}

bool same_name_but_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return dos::to_capital(x) == dos::to_capital(y);
         });
}

std::span<const unsigned char> unix_owner_of(const CentralRecord& record) {
  const std::span<const unsigned char> extra = record.extra();
  Reader reader(extra);
  while (reader.remaining() >= 4) {
    const std::size_t start = reader.offset();
    const std::uint16_t id = reader.u16();
    reader.skip(reader.u16());
    if (reader.ok() && id == kUnixOwnerExtraId)
      return extra.subspan(start, reader.offset() - start);
  }
  return {};
}

std::optional<std::vector<CentralRecord>> decode_central_directory(
    const Bytes& directory, std::uint64_t count, std::optional<std::size_t>* malformed) {
  std::vector<CentralRecord> records;
  // A record takes at least its fixed part: a count beyond that cannot be right.
  if (count > directory.size() / kCentralSize) return std::nullopt;
  records.reserve(static_cast<std::size_t>(count));
  Reader reader(span_of(directory));
  for (std::uint64_t index = 0; index < count; ++index) {
    bool extra_malformed = false;
    std::optional<CentralRecord> record = decode_record(reader, extra_malformed);
    if (!record) {
      if (extra_malformed && malformed != nullptr) *malformed = static_cast<std::size_t>(index);
      return std::nullopt;
    }
    records.push_back(std::move(*record));
  }
  if (reader.remaining() != 0) return std::nullopt;
  return records;
}

ArchiveIndex read_index(int fd, std::uint64_t size) {
  ArchiveIndex index;
  index.layout = read_end(fd, size, index.end);
  if (index.layout != Layout::kArchive) return with_layout(index.layout);
  const ArchiveEnd& end = index.end;
  if (end.directory_size > kMaxDirectorySize) return index;
  auto directory = end.directory_size == 0 ? Result<Bytes>(Bytes{})
                                           : read_at(fd, end.directory_offset, end.directory_size);
  if (!directory) return index;
  index.directory = std::make_shared<const Bytes>(std::move(*directory));
  index.records =
      decode_central_directory(*index.directory, end.entry_count, &index.malformed_extra);
  if (index.records) {
    // Every offset becomes a place in the file.
    for (CentralRecord& record : *index.records) record.local_offset += end.shift;
    EntryLayout& entries = index.entries;
    entries = lay_out(*index.records, end.directory_offset);
    entries.last_ends_at_directory =
        entries.in_front_of_directory &&
        (!entries.last || entry_end(fd, index, *entries.last) == end.directory_offset);
  }
  return index;
}

std::optional<std::size_t> ArchiveIndex::find(const std::string& name) const {
  if (!records) return std::nullopt;
  auto found = std::find_if(records->begin(), records->end(), [&](const CentralRecord& record) {
    return record.name() == name || (record.unicode_length != 0 && record.unicode_name() == name);
  });
  if (found == records->end()) {
    found = std::find_if(records->begin(), records->end(),
                         [&](const CentralRecord& record) { return carries_name(record, name); });
  }
  if (found == records->end()) return std::nullopt;
  return static_cast<std::size_t>(found - records->begin());
}

std::optional<std::size_t> ArchiveIndex::find_folder(const std::string& name) const {
  if (!records) return std::nullopt;
  const std::string folder = name + "/";
  const auto found = std::find_if(records->begin(), records->end(),
                                  [&](const CentralRecord& r) { return carries_name(r, folder); });
  if (found == records->end()) return std::nullopt;
  return static_cast<std::size_t>(found - records->begin());
}

std::string printable_name(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

std::size_t ArchiveIndex::count_exact(const std::string& name) const {
  if (!records) return 0;
  return static_cast<std::size_t>(std::count_if(
      records->begin(), records->end(), [&](const CentralRecord& r) { return r.name() == name; }));
}

std::size_t ArchiveIndex::count_any_case(const std::string& name) const {
  if (!records) return 0;
  return static_cast<std::size_t>(
      std::count_if(records->begin(), records->end(),
                    [&](const CentralRecord& r) { return carries_name(r, name); }));
}

}  // namespace pkzip
