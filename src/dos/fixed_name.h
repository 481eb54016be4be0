#pragma once
// A DOS name held in place, with no allocation of its own: up to 15 bytes, room for every
// name the naming rule gives (a valid 8.3 name, or BASE~N.EXT for any 32-bit N).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dos {

class FixedName {
 public:
  static constexpr std::size_t kCapacity = 15;

  FixedName() = default;
  // Keeps the first kCapacity bytes of a longer name; the rule gives none.
  explicit FixedName(std::string_view bytes)
      : size_(static_cast<std::uint8_t>(std::min(bytes.size(), kCapacity))) {
    std::copy_n(bytes.begin(), size_, bytes_.begin());
  }

  std::string_view view() const { return {bytes_.data(), size_}; }
  bool empty() const { return size_ == 0; }
  // Whether its size is one it can hold (a name read back from outside the process).
  bool sound() const { return size_ <= kCapacity; }

 private:
  std::array<char, kCapacity> bytes_{};
  std::uint8_t size_ = 0;
};

}  // namespace dos
