#include "tools/pkzip/entry_check.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/pkzip/messages.h"
#include "tools/pkzip/reader.h"
#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

namespace {

std::string name_of(const ArchiveIndex& index, std::size_t entry) {
  return printable_name((*index.records)[entry].name());
}

// The CRC and sizes an entry's header or descriptor gives.
struct Figures {
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
};

// The first of the three that differs from the central record's; nothing when none does.
std::optional<Message> differing(const Figures& figures, const CentralRecord& record) {
  if (figures.crc != record.crc) return Message::kFieldCrc;
  if (figures.compressed != record.compressed_size) return Message::kFieldCompressedSize;
  if (figures.uncompressed != record.uncompressed_size) return Message::kFieldSize;
  return std::nullopt;
}

// Replaces the sizes that hold their maximum by those of the local ZIP64 extra field; false
// when it is missing or short.
bool take_zip64(std::span<const unsigned char> extra, Figures& figures) {
  if (figures.uncompressed != kMax32 && figures.compressed != kMax32) return true;
  Reader reader(extra);
  while (reader.remaining() >= 4) {
    const std::uint16_t id = reader.u16();
    Reader field(reader.bytes(reader.u16()));
    if (!reader.ok()) return false;
    if (id != kZip64ExtraId) continue;
    if (figures.uncompressed == kMax32) figures.uncompressed = field.u64();
    if (figures.compressed == kMax32) figures.compressed = field.u64();
    return field.ok();
  }
  return false;
}

// The data descriptor's forms: with or without its signature, 4- or 8-byte sizes.
struct DescriptorForm {
  bool signed_record;
  bool wide;
  std::uint64_t size() const { return (signed_record ? 4 : 0) + 4 + (wide ? 16 : 8); }
};
constexpr DescriptorForm kForms[] = {{true, false}, {false, false}, {true, true}, {false, true}};
constexpr std::uint64_t kLargestDescriptor = 24;

std::optional<Figures> descriptor_figures(std::span<const unsigned char> bytes,
                                          const DescriptorForm& form) {
  Reader reader(bytes);
  if (form.signed_record && !reader.magic(kDescriptorMagic)) return std::nullopt;
  Figures figures;
  figures.crc = reader.u32();
  figures.compressed = form.wide ? reader.u64() : reader.u32();
  figures.uncompressed = form.wide ? reader.u64() : reader.u32();
  if (!reader.ok()) return std::nullopt;
  return figures;
}

// Where one entry lies, or why it is damaged.
struct Extent {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;  // past its data descriptor, when it has one
  std::optional<EntryDamage> damage;
};

// A local header, decoded whole from the file before anything of it is judged.
struct LocalHeader {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  Figures figures;  // from the fixed part, with its ZIP64 extra field where they stand in it
  bool figures_read = true;  // false when a ZIP64 field they need is missing or short
  Bytes name;
  std::uint64_t data_begin = 0;  // in the file
};

enum class HeaderRead { kRead, kNoHeader, kOutside };

// The local header at offset, which must end by limit.
HeaderRead read_local_header(int fd, std::uint64_t offset, std::uint64_t limit,
                             LocalHeader& header) {
  if (offset >= limit || limit - offset < kLocalSize) return HeaderRead::kOutside;
  const Result<Bytes> fixed = read_at(fd, offset, kLocalSize);
  Reader reader(fixed ? std::span<const unsigned char>(*fixed) : std::span<const unsigned char>());
  if (!reader.magic(kLocalMagic)) return HeaderRead::kNoHeader;
  reader.skip(2);  // the version needed
  header.flags = reader.u16();
  header.method = reader.u16();
  reader.skip(4);  // time and date
  header.figures.crc = reader.u32();
  header.figures.compressed = reader.u32();
  header.figures.uncompressed = reader.u32();
  const std::uint16_t name_length = reader.u16();
  const std::uint16_t extra_length = reader.u16();
  header.data_begin = offset + kLocalSize + name_length + extra_length;
  if (header.data_begin > limit) return HeaderRead::kOutside;
  const Result<Bytes> variable =
      read_at(fd, offset + kLocalSize, std::uint64_t{name_length} + extra_length);
  if (!variable) return HeaderRead::kOutside;
  const std::span<const unsigned char> all(*variable);
  header.figures_read = take_zip64(all.subspan(name_length), header.figures);
  header.name.assign(all.begin(), all.begin() + name_length);
  return HeaderRead::kRead;
}

// The first field of the local header that disagrees with the central record; the figures
// only where no data descriptor holds them.
std::optional<Message> header_disagreement(const LocalHeader& header, const CentralRecord& record) {
  const std::string_view name = record.name();
  if (!std::equal(header.name.begin(), header.name.end(), name.begin(), name.end(),
                  [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); })) {
    return Message::kFieldName;
  }
  if (header.method != record.method) return Message::kFieldMethod;
  if ((header.flags & kFlagEncrypted) != (record.flags & kFlagEncrypted)) {
    return Message::kFieldEncryption;
  }
  if ((header.flags & kFlagDataDescriptor) != (record.flags & kFlagDataDescriptor)) {
    return Message::kFieldDescriptorFlag;
  }
  if ((header.flags & kFlagDataDescriptor) != 0) return std::nullopt;
  if (!header.figures_read) return Message::kFieldSize;
  return differing(header.figures, record);
}

// The size of the data descriptor at data_end whose figures agree with the record: the first
// form that does. Else the field of the first form that disagrees, or nothing at all when no
// form can be read there.
struct DescriptorFound {
  std::optional<std::uint64_t> size;
  std::optional<Message> difference;
};
DescriptorFound find_descriptor(int fd, std::uint64_t data_end, std::uint64_t limit,
                                const CentralRecord& record) {
  DescriptorFound found;
  const Result<Bytes> tail = read_at(fd, data_end, std::min(kLargestDescriptor, limit - data_end));
  if (!tail) return found;
  for (const DescriptorForm& form : kForms) {
    if (form.size() > tail->size()) continue;
    const std::optional<Figures> figures = descriptor_figures(*tail, form);
    if (!figures) continue;
    const std::optional<Message> field = differing(*figures, record);
    if (!field) return DescriptorFound{.size = form.size(), .difference = std::nullopt};
    if (!found.difference) found.difference = field;
  }
  return found;
}

Extent check_one(int fd, const ArchiveIndex& index, std::size_t entry) {
  const CentralRecord& record = (*index.records)[entry];
  const std::uint64_t limit = index.end.directory_offset;
  Extent extent{.begin = record.local_offset, .end = record.local_offset, .damage = {}};
  const auto damaged = [&](Message clause, std::optional<Message> field = std::nullopt) {
    extent.damage = EntryDamage{.clause = clause,
                                .entry = entry,
                                .name = name_of(index, entry),
                                .field = field,
                                .other_entry = 0,
                                .other_name = {}};
    return extent;
  };
  LocalHeader header;
  const HeaderRead read = record.disk != 0
                              ? HeaderRead::kOutside
                              : read_local_header(fd, record.local_offset, limit, header);
  if (read == HeaderRead::kNoHeader) return damaged(Message::kDamageNoLocalHeader);
  if (read == HeaderRead::kOutside) return damaged(Message::kDamageOutside);
  if (const std::optional<Message> field = header_disagreement(header, record)) {
    return damaged(Message::kDamageLocalField, field);
  }
  if (limit - header.data_begin < record.compressed_size) return damaged(Message::kDamageOutside);
  const std::uint64_t data_end = header.data_begin + record.compressed_size;
  if ((header.flags & kFlagDataDescriptor) == 0) {
    extent.end = data_end;
    return extent;
  }
  const DescriptorFound descriptor = find_descriptor(fd, data_end, limit, record);
  if (descriptor.size) {
    extent.end = data_end + *descriptor.size;
    return extent;
  }
  if (!descriptor.difference) return damaged(Message::kDamageOutside);
  return damaged(Message::kDamageDescriptor, descriptor.difference);
}

}  // namespace

std::optional<std::uint64_t> entry_end(int fd, const ArchiveIndex& index, std::size_t entry) {
  const Extent extent = check_one(fd, index, entry);
  if (extent.damage) return std::nullopt;
  return extent.end;
}

Result<std::vector<EntryExtent>, EntryDamage> entry_extents(int fd, const ArchiveIndex& index) {
  const std::vector<CentralRecord>& records = *index.records;
  std::vector<EntryExtent> extents;
  extents.reserve(records.size());
  for (std::size_t entry = 0; entry < records.size(); ++entry) {
    Extent extent = check_one(fd, index, entry);
    if (extent.damage) return std::move(*extent.damage);
    extents.push_back(EntryExtent{.begin = extent.begin, .end = extent.end});
  }
  std::vector<std::size_t> order(records.size());
  for (std::size_t entry = 0; entry < order.size(); ++entry) order[entry] = entry;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return extents[a].begin != extents[b].begin ? extents[a].begin < extents[b].begin : a < b;
  });
  for (std::size_t at = 1; at < order.size(); ++at) {
    const std::size_t earlier = order[at - 1];
    const std::size_t later = order[at];
    if (extents[later].begin < extents[earlier].end) {
      const std::size_t first = std::min(earlier, later);
      const std::size_t second = std::max(earlier, later);
      return EntryDamage{.clause = Message::kDamageOverlap,
                         .entry = second,
                         .name = name_of(index, second),
                         .field = std::nullopt,
                         .other_entry = first,
                         .other_name = name_of(index, first)};
    }
  }
  return extents;
}

std::optional<EntryDamage> entries_damage(int fd, const ArchiveIndex& index) {
  auto extents = entry_extents(fd, index);
  if (!extents) return std::move(extents.error());
  return std::nullopt;
}

}  // namespace pkzip
