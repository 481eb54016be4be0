#pragma once
// The CRC-32 of the ZIP format (polynomial 0xEDB88320, reflected, inverted before and
// after), used to tell whether a text is still the one that was seen before.

#include <cstdint>
#include <string_view>

namespace dos {

std::uint32_t crc32(std::string_view bytes);

}  // namespace dos
