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

std::string label(const ArchiveIndex& index, std::size_t entry) {
  const std::string name = printable_name((*index.records)[entry].name);
  return message_text(Message::kEntryLabel, {.file = name, .count = std::to_string(entry + 1)});
}

std::string field_clause(Message clause, const std::string& entry, Message field) {
  const std::string name = message_text(field);
  return message_text(clause, {.file = entry, .reason = name});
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
  std::optional<std::string> damage;
};

Extent check_one(int fd, const ArchiveIndex& index, std::size_t entry) {
  const CentralRecord& record = (*index.records)[entry];
  const std::uint64_t limit = index.end.directory_offset;
  Extent extent{.begin = record.local_offset, .end = record.local_offset, .damage = {}};
  const std::string entry_label = label(index, entry);
  const auto damaged = [&](std::string clause) {
    extent.damage = std::move(clause);
    return extent;
  };
  const auto outside = [&] {
    return damaged(message_text(Message::kDamageOutside, {.file = entry_label}));
  };
  if (record.disk != 0 || record.local_offset >= limit ||
      limit - record.local_offset < kLocalSize) {
    return outside();
  }
  const std::optional<Bytes> fixed = read_at(fd, record.local_offset, kLocalSize);
  Reader header(fixed ? std::span<const unsigned char>(*fixed) : std::span<const unsigned char>());
  if (!header.magic(kLocalMagic)) {
    return damaged(message_text(Message::kDamageNoLocalHeader, {.file = entry_label}));
  }
  header.skip(2);  // the version needed
  const std::uint16_t flags = header.u16();
  const std::uint16_t method = header.u16();
  header.skip(4);  // time and date
  Figures local;
  local.crc = header.u32();
  local.compressed = header.u32();
  local.uncompressed = header.u32();
  const std::uint16_t name_length = header.u16();
  const std::uint16_t extra_length = header.u16();
  const std::uint64_t data_begin = record.local_offset + kLocalSize + name_length + extra_length;
  if (data_begin > limit) return outside();
  const std::optional<Bytes> variable =
      read_at(fd, record.local_offset + kLocalSize, std::uint64_t{name_length} + extra_length);
  if (!variable) return outside();
  const std::span<const unsigned char> all(*variable);
  const std::span<const unsigned char> name = all.first(name_length);
  if (!std::equal(name.begin(), name.end(), record.name.begin(), record.name.end(),
                  [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); })) {
    return damaged(field_clause(Message::kDamageLocalField, entry_label, Message::kFieldName));
  }
  if (method != record.method) {
    return damaged(field_clause(Message::kDamageLocalField, entry_label, Message::kFieldMethod));
  }
  if ((flags & kFlagEncrypted) != (record.flags & kFlagEncrypted)) {
    return damaged(
        field_clause(Message::kDamageLocalField, entry_label, Message::kFieldEncryption));
  }
  if ((flags & kFlagDataDescriptor) != (record.flags & kFlagDataDescriptor)) {
    return damaged(
        field_clause(Message::kDamageLocalField, entry_label, Message::kFieldDescriptorFlag));
  }
  if (limit - data_begin < record.compressed_size) return outside();
  const std::uint64_t data_end = data_begin + record.compressed_size;
  if ((flags & kFlagDataDescriptor) == 0) {
    if (!take_zip64(all.subspan(name_length), local)) {
      return damaged(field_clause(Message::kDamageLocalField, entry_label, Message::kFieldSize));
    }
    if (const std::optional<Message> field = differing(local, record)) {
      return damaged(field_clause(Message::kDamageLocalField, entry_label, *field));
    }
    extent.end = data_end;
    return extent;
  }
  // The descriptor follows the data; the first form whose figures agree is the one.
  const std::uint64_t room = std::min(kLargestDescriptor, limit - data_end);
  const std::optional<Bytes> tail = read_at(fd, data_end, room);
  if (!tail) return outside();
  std::optional<Message> first_difference;
  for (const DescriptorForm& form : kForms) {
    if (form.size() > tail->size()) continue;
    const std::optional<Figures> figures = descriptor_figures(*tail, form);
    if (!figures) continue;
    const std::optional<Message> field = differing(*figures, record);
    if (!field) {
      extent.end = data_end + form.size();
      return extent;
    }
    if (!first_difference) first_difference = field;
  }
  if (!first_difference) return outside();
  return damaged(field_clause(Message::kDamageDescriptor, entry_label, *first_difference));
}

}  // namespace

std::optional<std::uint64_t> entry_end(int fd, const ArchiveIndex& index, std::size_t entry) {
  const Extent extent = check_one(fd, index, entry);
  if (extent.damage) return std::nullopt;
  return extent.end;
}

std::variant<std::vector<EntryExtent>, std::string> entry_extents(int fd,
                                                                  const ArchiveIndex& index) {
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
      return message_text(Message::kDamageOverlap,
                          {.file = label(index, std::max(earlier, later)),
                           .reason = label(index, std::min(earlier, later))});
    }
  }
  return extents;
}

std::optional<std::string> entries_damage(int fd, const ArchiveIndex& index) {
  auto extents = entry_extents(fd, index);
  if (auto* damage = std::get_if<std::string>(&extents)) return std::move(*damage);
  return std::nullopt;
}

}  // namespace pkzip
