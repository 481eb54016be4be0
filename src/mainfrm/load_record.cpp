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
constexpr int kHex = 16;

struct Record {
  std::size_t length_before = 0;
  std::uint32_t crc = 0;
};

// "<length before>,<CRC-32 in hexadecimal>"; nothing for any other text.
std::optional<Record> parse(const dos::Text& tag) {
  const std::string_view text = tag.view();
  const std::size_t comma = text.find(kSeparator);
  if (comma == std::string_view::npos) return std::nullopt;
  Record record;
  const char* end = text.data() + comma;
  auto length = std::from_chars(text.data(), end, record.length_before);
  if (length.ec != std::errc() || length.ptr != end || comma == 0) return std::nullopt;
  const char* last = text.data() + text.size();
  auto crc = std::from_chars(end + 1, last, record.crc, kHex);
  if (crc.ec != std::errc() || crc.ptr != last || end + 1 == last) return std::nullopt;
  return record;
}

}  // namespace

dos::Text load_record(std::size_t length_before, const dos::Text& after) {
  std::array<char, 8> hex{};
  const auto crc = std::to_chars(hex.begin(), hex.end(), dos::crc32(after.view()), kHex);
  return dos::Text(std::to_string(length_before) + kSeparator + std::string(hex.begin(), crc.ptr));
}

dos::Text without_recorded_load(const dos::Text& box, const dos::Text& tag) {
  const std::optional<Record> record = parse(tag);
  if (!record || record->length_before > box.size() || dos::crc32(box.view()) != record->crc) {
    return box;
  }
  return dos::left(box, static_cast<long>(record->length_before));
}

}  // namespace mainfrm
