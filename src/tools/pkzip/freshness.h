#pragma once
// Whether a file on disk should replace the copy an archive holds. Archive times are DOS
// times with a 2-second grain, so a file whose time falls in the same grain as the held
// copy's is compared by its length and CRC instead.

#include <ctime>

namespace pkzip {

enum class Freshness {
  kNewer,
  kSameGrain,  // decide by content
  kOlder,
};

inline constexpr std::time_t kDosTimeGrain_s = 2;

// file: the file on disk; held: the archive's copy, its time as read from its DOS time.
Freshness compare_times(std::time_t file_mtime, std::time_t held_mtime);

}  // namespace pkzip
