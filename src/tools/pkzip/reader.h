#pragma once
// The one way the archiver reads a record: a cursor over bytes that takes little-endian
// fields in order. A field that would run past the end yields 0 and turns ok() false for
// good, so a record is decoded whole and judged once, by ok(), at its end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pkzip {

class Reader {
 public:
  explicit Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t offset() const { return at_; }
  std::size_t remaining() const { return ok_ ? bytes_.size() - at_ : 0; }

  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }

  // The next count bytes; empty (and not ok) when fewer are left.
  std::span<const unsigned char> bytes(std::size_t count);
  std::string text(std::size_t count);
  void skip(std::size_t count) { bytes(count); }

  // Takes the signature when the next bytes are it; otherwise takes nothing and turns false.
  bool magic(std::string_view signature);

  // A cursor at offset of the same bytes (not ok when offset lies past them).
  Reader at(std::size_t offset) const;

 private:
  std::uint64_t take(std::size_t width);

  std::span<const unsigned char> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Whether bytes begin with signature (false when they are shorter).
bool starts_with_magic(std::span<const unsigned char> bytes, std::string_view signature);

}  // namespace pkzip
