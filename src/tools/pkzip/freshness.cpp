#include "tools/pkzip/freshness.h"

namespace pkzip {

Freshness compare_times(std::time_t file_mtime, std::time_t held_mtime) {
  // Archivers round a time to the grain either way, so a held time up to one grain off the
  // file's own grain may still stand for the same moment.
  const std::time_t file_grain =
      file_mtime - ((file_mtime % kDosTimeGrain_s) + kDosTimeGrain_s) % kDosTimeGrain_s;
  if (file_grain > held_mtime) return Freshness::kNewer;
  if (file_grain + kDosTimeGrain_s < held_mtime) return Freshness::kOlder;
  return Freshness::kSameGrain;
}

}  // namespace pkzip
