#pragma once
// The figures of a benchmark's rounds: the median, with the lowest and the highest round.

#include <algorithm>
#include <vector>

namespace bench {

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

inline Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return Spread{values[values.size() / 2], values.front(), values.back()};
}

// What a row prints after a goal: nothing when it is met.
inline const char* verdict(bool met) {
  return met ? "" : " MISSED";
}

}  // namespace bench
