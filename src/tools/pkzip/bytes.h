#pragma once
// Bytes of ZIP records: appended little-endian as they are written, and whole reads and
// writes at a file offset. Records are read back through reader.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/pkzip/result.h"

namespace pkzip {

// An allocator whose elements made without a value are left as they are, not zeroed: a
// buffer sized for a read is filled by the read alone.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  explicit UninitializedAllocator(const UninitializedAllocator<U>& /*other*/) {}
  template <typename U>
  void construct(U* place) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

using Bytes = std::vector<unsigned char, UninitializedAllocator<unsigned char>>;

// The CRC-32 of the ZIP format: its value over no bytes, and a value carried on over more.
std::uint32_t crc32_start();
std::uint32_t crc32_on(std::uint32_t crc, std::span<const unsigned char> bytes);

// Appends value as a little-endian field of width bytes.
inline void append_number(Bytes& out, std::uint64_t value, int width) {
  for (int index = 0; index < width; ++index) {
    out.push_back(static_cast<unsigned char>(value >> (8 * index)));
  }
}

inline void append_bytes(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// All count bytes at offset, or the error of the read that failed (EIO for a file that is
// shorter).
Result<Bytes> read_at(int fd, std::uint64_t offset, std::uint64_t count);

// Writes all of bytes at offset; the error of a write that fails.
Status write_at(int fd, std::uint64_t offset, const unsigned char* bytes, std::size_t count);

}  // namespace pkzip
