#pragma once
// Host names kept side by side in large blocks taken from the system rather than one
// allocation each: a name added stays where it is, and is found again by the position add
// gave it and its size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "dos/mapped_memory.h"

namespace dos {

class NameBlocks {
 public:
  // The longest name a block takes; a folder entry's name is at most 255 bytes.
  static constexpr std::size_t kBlockSize = 256 * 1024;

  std::uint32_t add(std::string_view name) {
    if (name.size() > kBlockSize) throw std::bad_alloc();
    if (blocks_.empty() || used_ + name.size() > kBlockSize) {
      if (blocks_.size() == kMaxBlocks) throw std::bad_alloc();
      blocks_.emplace_back(kBlockSize);
      used_ = 0;
    }
    const std::size_t position = (blocks_.size() - 1) * kBlockSize + used_;
    std::copy(name.begin(), name.end(), reinterpret_cast<char*>(blocks_.back().data()) + used_);
    used_ += name.size();
    return static_cast<std::uint32_t>(position);
  }

  std::string_view at(std::uint32_t position, std::size_t size) const {
    return {reinterpret_cast<const char*>(blocks_[position / kBlockSize].data()) +
                position % kBlockSize,
            size};
  }

 private:
  // As many blocks as 32-bit positions reach.
  static constexpr std::size_t kMaxBlocks = (std::size_t{1} << 32) / kBlockSize;

  std::vector<MappedMemory> blocks_;
  std::size_t used_ = 0;
};

}  // namespace dos
