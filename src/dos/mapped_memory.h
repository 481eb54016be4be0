#pragma once
// Memory taken straight from the system for the large arrays a folder listing holds for a
// short while: when they go, it goes back to the system whole at once, where the heap
// would keep it, split among smaller uses, for the rest of the run. Only the pages written
// ever take room.

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace dos {

class MappedMemory {
 public:
  MappedMemory() = default;
  // Raises std::bad_alloc when the system has no room.
  explicit MappedMemory(std::size_t size) : size_(size) {
    if (size_ == 0) return;
    void* const taken =
        ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (taken == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<std::byte*>(taken);
  }
  MappedMemory(MappedMemory&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedMemory& operator=(MappedMemory&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~MappedMemory() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }

  std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

// A fixed number of plain records in mapped memory, each value-initialised.
template <typename T>
class MappedArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  MappedArray() = default;
  explicit MappedArray(std::size_t size) : memory_(size * sizeof(T)), size_(size) {
    if (size_ != 0) data_ = std::uninitialized_value_construct_n(start(), size_) - size_;
  }

  std::size_t size() const { return size_; }
  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }
  T& operator[](std::size_t index) const { return data_[index]; }
  std::span<T> span() const { return {data_, size_}; }

 private:
  T* start() const { return reinterpret_cast<T*>(memory_.data()); }

  MappedMemory memory_;
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace dos
