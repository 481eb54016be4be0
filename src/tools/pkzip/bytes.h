#pragma once
// Little-endian fields of ZIP records, and whole reads and writes at a file offset.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pkzip {

using Bytes = std::vector<unsigned char>;

inline std::uint64_t little_endian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int index = count - 1; index >= 0; --index) value = (value << 8) | bytes[index];
  return value;
}

inline void append_little_endian(Bytes& out, std::uint64_t value, int count) {
  for (int index = 0; index < count; ++index) {
    out.push_back(static_cast<unsigned char>(value >> (8 * index)));
  }
}

inline bool has_magic(const unsigned char* bytes, std::string_view magic) {
  for (std::size_t index = 0; index < magic.size(); ++index) {
    if (static_cast<unsigned char>(magic[index]) != bytes[index]) return false;
  }
  return true;
}

inline void append_bytes(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// All count bytes at offset; nothing when the file is shorter or the read fails.
std::optional<Bytes> read_at(int fd, std::uint64_t offset, std::uint64_t count);

// Writes all of bytes at offset; false with errno set when a write fails.
bool write_at(int fd, std::uint64_t offset, const unsigned char* bytes, std::size_t count);

}  // namespace pkzip
