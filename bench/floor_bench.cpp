// The floor of one crash-safe update (floor.h) in the build tree's folder and in /dev/shm, as
// the median of rounds with the lowest and the highest.
#include <filesystem>
#include <vector>

#include "floor.h"

int main() {
  constexpr int kRounds = 5;
  constexpr int kRepeats = 200;
  const std::filesystem::path here = QUILLET_BENCH_CACHE;
  const std::filesystem::path memory = "/dev/shm/quillet-floor-bench";
  std::vector<bench::Floor> on_disk;
  std::vector<bench::Floor> in_memory;
  for (const auto& folder : {here, memory}) std::filesystem::create_directories(folder);
  for (int round = 0; round < kRounds; ++round) {
    on_disk.push_back(bench::measure_floor(here, QUILLET_FLOOR_NOTHING, kRepeats));
    in_memory.push_back(bench::measure_floor(memory, QUILLET_FLOOR_NOTHING, kRepeats));
  }
  std::filesystem::remove_all(memory);
  bench::print_floor("build tree's file system: ", on_disk);
  bench::print_floor("/dev/shm (tmpfs):          ", in_memory);
  return 0;
}
