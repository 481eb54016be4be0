#pragma once
// An array of plain records for the large arrays a folder listing holds for a short while.
// While small it lives on the heap; past kMapFrom bytes it moves, once, to memory taken
// straight from the system, where it then grows in place: a large one never stands in
// memory twice as a doubling array's does while it grows, only the pages written take
// room, and all of it goes back to the system at once when it goes, where the heap would
// keep it, split among smaller uses, for the rest of the run.

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace dos {

template <typename T>
class ListingArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  static constexpr std::size_t kMapFrom = 128 * 1024;

  ListingArray() = default;
  // size records, each value-initialised.
  explicit ListingArray(std::size_t size) {
    reserve(size);
    std::uninitialized_value_construct_n(data_, size);
    size_ = size;
  }
  ListingArray(ListingArray&& other) noexcept { swap(other); }
  ListingArray& operator=(ListingArray&& other) noexcept {
    swap(other);
    return *this;
  }
  ~ListingArray() { release(); }

  void push_back(const T& value) { append(&value, 1); }
  // Raises std::bad_alloc when there is no room; what it holds stays as it was.
  void append(const T* values, std::size_t count) {
    if (capacity_ - size_ < count)
      reserve(std::max({size_ + count, 2 * capacity_, std::size_t{16}}));
    std::copy_n(values, count, data_ + size_);
    size_ += count;
  }

  std::size_t size() const { return size_; }
  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }
  T& operator[](std::size_t index) const { return data_[index]; }
  std::span<T> span() const { return {data_, size_}; }

 private:
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    const std::size_t bytes = capacity * sizeof(T);
    if (mapped_) {
      void* const moved = ::mremap(data_, capacity_ * sizeof(T), bytes, MREMAP_MAYMOVE);
      if (moved == MAP_FAILED) throw std::bad_alloc();
      data_ = static_cast<T*>(moved);
    } else if (bytes >= kMapFrom) {
      void* const taken =
          ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (taken == MAP_FAILED) throw std::bad_alloc();
      if (size_ != 0) std::memcpy(taken, data_, size_ * sizeof(T));
      release();
      data_ = static_cast<T*>(taken);
      mapped_ = true;
    } else {
      T* const held = std::allocator<T>().allocate(capacity);
      if (size_ != 0) std::memcpy(held, data_, size_ * sizeof(T));
      release();
      data_ = held;
    }
    capacity_ = capacity;
  }

  // Gives the memory back, keeping the size.
  void release() {
    if (data_ == nullptr) return;
    if (mapped_) {
      ::munmap(data_, capacity_ * sizeof(T));
    } else {
      std::allocator<T>().deallocate(data_, capacity_);
    }
    data_ = nullptr;
    capacity_ = 0;
    mapped_ = false;
  }

  void swap(ListingArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(mapped_, other.mapped_);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool mapped_ = false;
};

}  // namespace dos
