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
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace {

namespace fs = std::filesystem;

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

void write_random(const fs::path& path, std::uint64_t bytes) {
  std::mt19937_64 generator(bytes);
  std::vector<std::uint64_t> block(1 << 16);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (std::uint64_t done = 0; done < bytes;) {
    for (auto& word : block) word = generator();
    const std::uint64_t count = std::min<std::uint64_t>(bytes - done, block.size() * 8);
    file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(count));
    done += count;
  }
}

fs::path cached_archive(const fs::path& cache, const Size& size) {
  const fs::path archive = cache / ("DATA" + std::to_string(size.bytes >> 20) + ".ZIP");
  if (fs::exists(archive)) return archive;
  fs::create_directories(cache);
  const fs::path data = cache / "data.bin";
  write_random(data, size.bytes);
  std::ofstream(cache / "FILE_ID.DIZ") << "first description";
  const fs::path partial = archive.string() + ".part";
  zip_t* zip = zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  const zip_int64_t index =
      zip_file_add(zip, "DATA.BIN", zip_source_file(zip, data.c_str(), 0, -1), 0);
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  zip_file_add(zip, "FILE_ID.DIZ", zip_source_file(zip, (cache / "FILE_ID.DIZ").c_str(), 0, -1), 0);
  if (zip_close(zip) != 0) std::abort();
  fs::remove(data);
  fs::rename(partial, archive);
  sync();  // a run that follows is not charged for the writing of a new archive
  return archive;
}

// The peak resident memory of the last program run_seconds ran, in KB.
long last_peak_kb = 0;

double run_seconds(const std::vector<std::string>& command, const std::vector<std::string>& env,
                   const fs::path& folder) {
  std::vector<std::string> args = command;
  std::vector<std::string> envs = env;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  last_peak_kb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", command.front().c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// An archive of count small entries and FILE_ID.DIZ last, made once into the cache.
fs::path cached_entries_archive(const fs::path& cache, int count) {
  const fs::path archive = cache / ("ENTRIES" + std::to_string(count) + ".ZIP");
  if (fs::exists(archive)) return archive;
  fs::create_directories(cache);
  const fs::path partial = archive.string() + ".part";
  zip_t* zip = zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  static const std::string kText = "a small entry of the archive\n";
  for (int i = 0; i < count; ++i) {
    char name[32] = {};
    std::snprintf(name, sizeof name, "dir%03d/entry%06d.txt", i % 1000, i);
    zip_source_t* source = zip_source_buffer(zip, kText.data(), kText.size(), 0);
    if (zip_file_add(zip, name, source, 0) < 0) std::abort();
  }
  static const std::string kOld = "first description";
  zip_file_add(zip, "FILE_ID.DIZ", zip_source_buffer(zip, kOld.data(), kOld.size(), 0), 0);
  if (zip_close(zip) != 0) std::abort();
  fs::rename(partial, archive);
  return archive;
}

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

// A newer FILE_ID.DIZ in folder, so that every run has something to update.
void fresh_description(const fs::path& folder, int run) {
  std::ofstream(folder / "FILE_ID.DIZ") << "description number " << run;
  const timespec later[2] = {{time(nullptr) + 10 + run, 0}, {time(nullptr) + 10 + run, 0}};
  utimensat(AT_FDCWD, (folder / "FILE_ID.DIZ").c_str(), later, 0);
}

void four_gb_row(const fs::path& cache, const fs::path& work, double at_1mb) {
  const Size four{"4 GB", kFourGb, 3};
  const fs::path archive = cached_archive(cache, four);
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
    const fs::path archive = cached_archive(cache, size);
    std::vector<double> ours;
    std::vector<double> reference;
    long peak_kb = 0;
    for (int run = 0; run < size.runs; ++run) {
      fs::copy_file(archive, work / "OURS.ZIP", fs::copy_options::overwrite_existing);
      fs::copy_file(archive, work / "THEIRS.ZIP", fs::copy_options::overwrite_existing);
      std::ofstream(work / "FILE_ID.DIZ") << "description number " << run;
      const timespec later[2] = {{time(nullptr) + 10, 0}, {time(nullptr) + 10, 0}};
      utimensat(AT_FDCWD, (work / "FILE_ID.DIZ").c_str(), later, 0);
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
