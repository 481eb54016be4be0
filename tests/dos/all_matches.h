#pragma once
// Every name a file search of a specification gives, in its order.

#include <string>
#include <vector>

#include "dos/search.h"

namespace dos::testing {

inline std::vector<std::string> all_matches(const std::string& specification) {
  FileSearch search;
  std::vector<std::string> names;
  for (Text n = search.first(Text(specification)); !n.empty(); n = search.next()) {
    names.push_back(n.bytes());
  }
  return names;
}

}  // namespace dos::testing
