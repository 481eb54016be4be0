#pragma once
// An array of plain records that grows in fixed pieces taken from the system instead of
// moving to a larger copy: what it holds never moves, a large one never stands in memory
// twice as a doubling array's does while it grows, and all of it goes back to the system
// when it goes.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "dos/mapped_memory.h"

namespace dos {

template <typename T, std::size_t kPieceSize>
class Pieces {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  void push_back(const T& value) {
    if (size_ % kPieceSize == 0) pieces_.emplace_back(kPieceSize * sizeof(T));
    ::new (slot(size_)) T(value);
    ++size_;
  }

  std::size_t size() const { return size_; }
  T& operator[](std::size_t index) { return *std::launder(reinterpret_cast<T*>(slot(index))); }
  const T& operator[](std::size_t index) const {
    return *std::launder(reinterpret_cast<const T*>(slot(index)));
  }

 private:
  std::byte* slot(std::size_t index) const {
    return pieces_[index / kPieceSize].data() + index % kPieceSize * sizeof(T);
  }

  std::vector<MappedMemory> pieces_;
  std::size_t size_ = 0;
};

}  // namespace dos
