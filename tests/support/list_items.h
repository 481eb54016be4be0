#pragma once
// The items of a list control as byte strings, in the list's order, for comparisons.

#include <string>
#include <vector>

#include "forms/control.h"

namespace test_support {

inline std::vector<std::string> items_of(const forms::Control& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.item_count(); ++i) {
    out.push_back(list.item(static_cast<long>(i)).bytes());
  }
  return out;
}

}  // namespace test_support
