/*
 * Packs the facts about one load into a short tag text and reads them back later. parse turns a
 * tag into a Record, and box_as_recorded compares that record with the box, so both queries rest
 * on the same test. No state is kept here: each function returns new text or an answer, and the
 * caller has to store a returned record.
 */
#include "mainfrm/load_record.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "dos/crc32.h"

namespace mainfrm {

namespace {

constexpr char kSeparator = ',';
constexpr char kFailedMark = '!';  // in front of a record after a failed load
constexpr int kHex = 16;

struct Record {
  std::size_t length_before = 0;
  std::uint32_t crc = 0;
};

// "<length before>,<CRC-32 in hexadecimal>", after a failed load with the mark in front;
// nothing for any other text.
std::optional<Record> parse(const dos::Text& tag) {
  std::string_view text = tag.view();
  // One mark is dropped, so marked and unmarked records parse alike; a caller that must tell them
  // apart looks at the tag itself.
  if (text.starts_with(kFailedMark)) text.remove_prefix(1);
  const std::size_t comma = text.find(kSeparator);
  if (comma == std::string_view::npos) return std::nullopt;
  Record record;
  const char* end = text.data() + comma;
  auto length = std::from_chars(text.data(), end, record.length_before);
  // from_chars stops quietly at the first character that is no digit, so the end pointer is
  // checked too: "12x,AB" is refused.
  if (length.ec != std::errc() || length.ptr != end || comma == 0) return std::nullopt;
  const char* last = text.data() + text.size();
  auto crc = std::from_chars(end + 1, last, record.crc, kHex);
  if (crc.ec != std::errc() || crc.ptr != last || end + 1 == last) return std::nullopt;
  return record;
}

// Whether the box still holds exactly what the recorded load left.
bool box_as_recorded(const dos::Text& box, const std::optional<Record>& record) {
  return record && record->length_before <= box.size() && dos::crc32(box.view()) == record->crc;
}

}  // namespace

dos::Text load_record(std::size_t length_before, const dos::Text& after) {
  std::array<char, 8> hex{};
  const auto crc = std::to_chars(hex.begin(), hex.end(), dos::crc32(after.view()), kHex);
  return dos::Text(std::to_string(length_before) + kSeparator + std::string(hex.begin(), crc.ptr));
}

dos::Text without_recorded_load(const dos::Text& box, const dos::Text& tag) {
  const std::optional<Record> record = parse(tag);
  if (!box_as_recorded(box, record)) return box;
  return dos::left(box, static_cast<long>(record->length_before));
}

dos::Text failed_load_record(const dos::Text& tag) {
  // A second failure must not add a second mark, since parse strips one and would then reject the
  // record.
  if (!parse(tag) || tag.view().starts_with(kFailedMark)) return tag;
  return dos::Text(std::string(1, kFailedMark)) + tag;
}

bool holds_lines_of_failed_load(const dos::Text& box, const dos::Text& tag) {
  const std::optional<Record> record = parse(tag);
  // A load that added nothing leaves no lines behind, hence the strict size comparison.
  return tag.view().starts_with(kFailedMark) && box_as_recorded(box, record) &&
         box.size() > record->length_before;
}

}  // namespace mainfrm
