/*
 * Decodes fields from a byte span through a cursor: every take checks the bytes left first, moves
 * the cursor only when it succeeds, and on failure turns ok_ false, so that later takes from that
 * cursor fail too.
 */
#include "tools/pkzip/reader.h"

#include <algorithm>

namespace pkzip {

namespace {

// Walks from the last byte to the first, so 34 12 gives 0x12, then 0x1234; an empty span gives 0.
std::uint64_t little_endian(std::span<const unsigned char> bytes) {
  std::uint64_t value = 0;
  for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) value = (value << 8) | *byte;
  return value;
}

}  // namespace

std::uint64_t Reader::take(std::size_t width) {
  return little_endian(bytes(width));
}

std::span<const unsigned char> Reader::bytes(std::size_t count) {
  // at_ never exceeds the size, so the subtraction cannot wrap, whereas at_ + count could.
  if (!ok_ || count > bytes_.size() - at_) {
    ok_ = false;
    return {};
  }
  const std::span<const unsigned char> taken = bytes_.subspan(at_, count);
  at_ += count;
  return taken;
}

std::string Reader::text(std::size_t count) {
  const std::span<const unsigned char> taken = bytes(count);
  return std::string(taken.begin(), taken.end());
}

bool Reader::magic(std::string_view signature) {
  if (!ok_ || !starts_with_magic(bytes_.subspan(at_), signature)) {
    ok_ = false;
    return false;
  }
  at_ += signature.size();
  return true;
}

Reader Reader::at(std::size_t offset) const {
  // The new cursor does not inherit a failure of this one.
  Reader moved(bytes_);
  moved.at_ = std::min(offset, bytes_.size());
  moved.ok_ = offset <= bytes_.size();
  return moved;
}

bool starts_with_magic(std::span<const unsigned char> bytes, std::string_view signature) {
  return bytes.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin(),
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

}  // namespace pkzip
