#pragma once
// A count and its noun, as the batch's messages say it: "1 archive", "3 archives".

#include <cstddef>
#include <string>
#include <string_view>

namespace mainfrm {

inline std::string counted(std::size_t count, std::string_view noun) {
  std::string text = std::to_string(count) + " " + std::string(noun);
  return count == 1 ? text : text + "s";
}

}  // namespace mainfrm
