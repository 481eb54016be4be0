#pragma once
// The floor of one crash-safe update, measured in a folder on the file system the archives
// lie on: a write and fsync of a new 200-byte file, a write and fsync of an existing one, an
// fsync of the folder, and the start of a static program that does nothing (started and
// waited for as the batch starts COMMAND.COM). An update cannot do with less than two
// ordered flushes and one program start; the floor is the sum of the four parts' medians.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "spread.h"

extern char** environ;  // NOLINT: passed to the program started

namespace bench {

struct Floor {
  double new_file_ms = 0;
  double existing_file_ms = 0;
  double folder_ms = 0;
  double start_ms = 0;
  double total_ms() const { return new_file_ms + existing_file_ms + folder_ms + start_ms; }
};

// The goal for a batch's time per archive against the floor, and how often each part of the
// floor is measured in a round.
inline constexpr double kFloorTarget = 1.5;
inline constexpr int kFloorRepeats = 100;

// A batch of archives that took seconds, per archive, against the floor.
inline double per_archive_against(double seconds, int archives, const Floor& floor) {
  return seconds * 1000 / archives / floor.total_ms();
}

namespace floor_detail {

inline void check(bool ok, const char* what) {
  if (ok) return;
  std::perror(what);
  std::exit(1);
}

template <typename Step>
double timed_ms(Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

inline void write_and_sync(int fd) {
  const std::string bytes(200, 'x');
  check(::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
        "floor: write");
  check(::fsync(fd) == 0, "floor: fsync");
}

}  // namespace floor_detail

// The floor in folder, each part the median of repeats.
inline Floor measure_floor(const std::filesystem::path& folder,
                           const std::filesystem::path& nothing_program, int repeats) {
  using floor_detail::check;
  using floor_detail::timed_ms;
  using floor_detail::write_and_sync;
  std::vector<double> new_file;
  std::vector<double> existing_file;
  std::vector<double> folder_sync;
  std::vector<double> start;
  const std::filesystem::path existing = folder / "floor-existing";
  const int existing_fd = ::open(existing.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  check(existing_fd >= 0, "floor: existing file");
  write_and_sync(existing_fd);
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(folder_fd >= 0, "floor: folder");
  check(::fsync(folder_fd) == 0, "floor: folder fsync");
  std::string program = nothing_program.string();
  char* argv[] = {program.data(), nullptr};
  for (int i = 0; i < repeats; ++i) {
    const std::filesystem::path fresh = folder / ("floor-new-" + std::to_string(i));
    new_file.push_back(timed_ms([&] {
      const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      check(fd >= 0, "floor: new file");
      write_and_sync(fd);
      ::close(fd);
    }));
    ::unlink(fresh.c_str());
    existing_file.push_back(timed_ms([&] { write_and_sync(existing_fd); }));
    folder_sync.push_back(timed_ms([&] { check(::fsync(folder_fd) == 0, "floor: folder"); }));
    start.push_back(timed_ms([&] {
      pid_t child = 0;
      check(::posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) == 0, "floor: spawn");
      int status = 0;
      check(::waitpid(child, &status, 0) == child && WIFEXITED(status), "floor: wait");
    }));
  }
  ::close(folder_fd);
  ::close(existing_fd);
  ::unlink(existing.c_str());
  return Floor{spread_of(new_file).median, spread_of(existing_file).median,
               spread_of(folder_sync).median, spread_of(start).median};
}

// One line: the floor's median over rounds with its spread, and its parts.
inline void print_floor(const char* label, const std::vector<Floor>& rounds) {
  std::vector<double> total;
  std::vector<double> parts[4];
  for (const Floor& f : rounds) {
    total.push_back(f.total_ms());
    parts[0].push_back(f.new_file_ms);
    parts[1].push_back(f.existing_file_ms);
    parts[2].push_back(f.folder_ms);
    parts[3].push_back(f.start_ms);
  }
  const Spread all = spread_of(total);
  std::printf(
      "%sfloor %.2f ms per archive (%.2f-%.2f): new file + fsync %.2f, existing file + fsync "
      "%.2f, folder fsync %.2f, program start %.2f ms\n",
      label, all.median, all.low, all.high, spread_of(parts[0]).median, spread_of(parts[1]).median,
      spread_of(parts[2]).median, spread_of(parts[3]).median);
}

}  // namespace bench
