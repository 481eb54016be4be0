// Updating FILE_ID.DIZ in archives of 1 MB, 100 MB and 1 GB of incompressible data: the Z:
// folder's PKZIP.EXE against zip -u -j on a copy of the same archive. Archives are made once
// into a cache folder and copied fresh for every run; each figure is the median of the runs.
// FILE_ID.DIZ is the archive's last entry, so PKZIP rewrites only the archive's tail: its
// time should not grow with the archive, and at 1 GB stay within a hundredth of zip's. At 4 GB
// (ZIP64) PKZIP alone runs, on the same archive each time, for the same flat time. Each row
// of PKZIP also gives its peak resident memory.
// Then archives of 10, 10,000 and 300,000 small entries: PKZIP against zip -u -j, and against
// the floor of what the update must write (the undo record keeps the old central directory,
// the archive gets the new one): writing and flushing twice the directory's bytes, measured
// here in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "archiver_common.h"

namespace {

namespace fs = std::filesystem;
using bench::cached_archive;
using bench::cached_entries_archive;
using bench::fresh_description;
using bench::last_peak_kb;
using bench::median;
using bench::run_seconds;

struct Size {
  const char* label;
  std::uint64_t bytes;
  int runs;
};

constexpr double kTargetRatioAt1Gb = 0.01;
constexpr double kTargetRatioToZip = 0.3;
constexpr double kTargetRatioToFloor = 1.2;
constexpr std::uint64_t kFourGb = std::uint64_t{4} << 30;
constexpr int kEntryCounts[] = {10, 10000, 300000};
constexpr int kEntryRuns = 5;

constexpr Size kSizes[] = {
    {"1 MB", std::uint64_t{1} << 20, 9},
    {"100 MB", std::uint64_t{100} << 20, 5},
    {"1 GB", std::uint64_t{1} << 30, 5},
};

// The size of an archive's central directory, from its end record.
std::uint64_t directory_bytes(const fs::path& archive) {
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, nullptr);
  if (zip == nullptr) std::abort();
  std::uint64_t bytes = 0;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    bytes += 46 + std::strlen(zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
  }
  zip_discard(zip);
  return bytes + 22;
}

// Writing bytes into a new file and flushing it, twice (the undo record, then the archive's
// new tail), and flushing the folder: what an update of that size cannot do without.
double floor_seconds(const fs::path& folder, std::uint64_t bytes) {
  const std::string block(std::min<std::uint64_t>(bytes, 1 << 20), 'x');
  const auto start = std::chrono::steady_clock::now();
  for (const char* name : {"floor1.bin", "floor2.bin"}) {
    const int fd = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (std::uint64_t done = 0; done < bytes; done += block.size()) {
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), bytes - done));
      if (write(fd, block.data(), count) != static_cast<ssize_t>(count)) std::abort();
    }
    fsync(fd);
    close(fd);
  }
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fsync(dir);
  close(dir);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove(folder / "floor1.bin");
  fs::remove(folder / "floor2.bin");
  return seconds;
}

void four_gb_row(const fs::path& cache, const fs::path& work, double at_1mb) {
  const Size four{"4 GB", kFourGb, 3};
  const fs::path archive = cached_archive(cache, four.bytes);
  std::vector<double> ours;
  long peak_kb = 0;
  for (int run = 0; run < four.runs; ++run) {
    fresh_description(cache, run);
    ours.push_back(run_seconds(
        {QUILLET_PKZIP_EXE, "-U", "X:\\" + archive.filename().string(), "X:\\FILE_ID.DIZ"},
        {"DOSDRIVE_X=" + cache.string()}, work));
    peak_kb = std::max(peak_kb, last_peak_kb);
  }
  const double ours_s = median(ours);
  std::printf(
      "4 GB    PKZIP %8.4f s %6ld KB (the same archive each run); at 4 GB / at 1 MB: %.2f\n",
      ours_s, peak_kb, ours_s / at_1mb);
}

void entry_rows(const fs::path& cache, const fs::path& work) {
  std::printf("archiver: archives of many small entries (median seconds)\n");
  for (const int count : kEntryCounts) {
    const fs::path archive = cached_entries_archive(cache, count);
    const std::uint64_t tail = 2 * directory_bytes(archive);
    std::vector<double> ours;
    std::vector<double> reference;
    std::vector<double> floor;
    for (int run = 0; run < kEntryRuns; ++run) {
      fs::copy_file(archive, work / "OURS.ZIP", fs::copy_options::overwrite_existing);
      fs::copy_file(archive, work / "THEIRS.ZIP", fs::copy_options::overwrite_existing);
      fresh_description(work, run);
      sync();
      ours.push_back(run_seconds({QUILLET_PKZIP_EXE, "-U", "X:\\OURS.ZIP", "X:\\FILE_ID.DIZ"},
                                 {"DOSDRIVE_X=" + work.string()}, work));
      reference.push_back(run_seconds(
          {"/usr/bin/zip", "-q", "-u", "-j", "THEIRS.ZIP", (work / "FILE_ID.DIZ").string()}, {},
          work));
      floor.push_back(floor_seconds(work, tail));
    }
    const double ours_s = median(ours);
    const double zip_s = median(reference);
    const double floor_s = median(floor);
    const double to_zip = ours_s / zip_s;
    const double to_floor = ours_s / floor_s;
    const bool met = to_zip <= kTargetRatioToZip || to_floor <= kTargetRatioToFloor;
    std::printf(
        "%6d entries  PKZIP %8.4f s   zip %8.4f s (ratio %.3f, target <= %.1f)   "
        "floor %8.4f s (ratio %.2f, target <= %.1f): %s\n",
        count, ours_s, zip_s, to_zip, kTargetRatioToZip, floor_s, to_floor, kTargetRatioToFloor,
        met ? "met" : "MISSED");
  }
}

}  // namespace

int main() {
  const fs::path cache = QUILLET_BENCH_CACHE;
  const fs::path work = cache / "work";
  fs::create_directories(work);
  std::printf("archiver: PKZIP -U against zip -u -j, updating FILE_ID.DIZ (median seconds)\n");
  double last_ratio = 0;
  std::vector<double> ours_by_size;
  for (const Size& size : kSizes) {
    const fs::path archive = cached_archive(cache, size.bytes);
    std::vector<double> ours;
    std::vector<double> reference;
    long peak_kb = 0;
    for (int run = 0; run < size.runs; ++run) {
      fs::copy_file(archive, work / "OURS.ZIP", fs::copy_options::overwrite_existing);
      fs::copy_file(archive, work / "THEIRS.ZIP", fs::copy_options::overwrite_existing);
      fresh_description(work, run);
      sync();  // the copies' dirty pages are not charged to the first flush that follows
      ours.push_back(run_seconds({QUILLET_PKZIP_EXE, "-U", "X:\\OURS.ZIP", "X:\\FILE_ID.DIZ"},
                                 {"DOSDRIVE_X=" + work.string()}, work));
      peak_kb = std::max(peak_kb, last_peak_kb);
      reference.push_back(run_seconds(
          {"/usr/bin/zip", "-q", "-u", "-j", "THEIRS.ZIP", (work / "FILE_ID.DIZ").string()}, {},
          work));
    }
    const double ours_s = median(ours);
    const double reference_s = median(reference);
    std::printf("%-7s PKZIP %8.4f s %6ld KB   zip %8.4f s   ratio %.4f\n", size.label, ours_s,
                peak_kb, reference_s, ours_s / reference_s);
    last_ratio = ours_s / reference_s;
    ours_by_size.push_back(ours_s);
  }
  std::printf("PKZIP at 1 GB / at 1 MB: %.2f; ratio at 1 GB %.4f, target %.2f: %s\n",
              ours_by_size.back() / ours_by_size.front(), last_ratio, kTargetRatioAt1Gb,
              last_ratio <= kTargetRatioAt1Gb ? "met" : "missed");
  four_gb_row(cache, work, ours_by_size.front());
  entry_rows(cache, work);
  fs::remove_all(work);
  return 0;
}
