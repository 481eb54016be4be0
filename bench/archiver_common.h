#pragma once
// What the archiver's benchmarks share: archives made once into a cache folder, a program run
// timed with its peak memory, a newer FILE_ID.DIZ for each run, and the median.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

inline void write_random(const fs::path& path, std::uint64_t bytes) {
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

// An archive of DATA.BIN, bytes of random data stored, and FILE_ID.DIZ, made once into the
// cache; FILE_ID.DIZ comes first when diz_first, which an update must rewrite whole.
inline fs::path cached_archive(const fs::path& cache, std::uint64_t bytes, bool diz_first = false) {
  const fs::path archive =
      cache / ((diz_first ? "FIRST" : "DATA") + std::to_string(bytes >> 20) + ".ZIP");
  if (fs::exists(archive)) return archive;
  fs::create_directories(cache);
  const fs::path data = cache / "data.bin";
  write_random(data, bytes);
  std::ofstream(cache / "FILE_ID.DIZ") << "first description";
  const fs::path partial = archive.string() + ".part";
  zip_t* zip = zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  const auto add_diz = [&] {
    zip_file_add(zip, "FILE_ID.DIZ", zip_source_file(zip, (cache / "FILE_ID.DIZ").c_str(), 0, -1),
                 0);
  };
  if (diz_first) add_diz();
  const zip_int64_t index =
      zip_file_add(zip, "DATA.BIN", zip_source_file(zip, data.c_str(), 0, -1), 0);
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  if (!diz_first) add_diz();
  if (zip_close(zip) != 0) std::abort();
  fs::remove(data);
  fs::rename(partial, archive);
  sync();  // a run that follows is not charged for the writing of a new archive
  return archive;
}

// The peak resident memory of the last program run_seconds ran, in KB.
inline long last_peak_kb = 0;

inline double run_seconds(const std::vector<std::string>& command,
                          const std::vector<std::string>& env, const fs::path& folder) {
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

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// An archive of count small entries and FILE_ID.DIZ last, made once into the cache.
inline fs::path cached_entries_archive(const fs::path& cache, int count) {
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

// A newer FILE_ID.DIZ in folder, so that every run has something to update.
inline void fresh_description(const fs::path& folder, int run) {
  std::ofstream(folder / "FILE_ID.DIZ") << "description number " << run;
  const timespec later[2] = {{time(nullptr) + 10 + run, 0}, {time(nullptr) + 10 + run, 0}};
  utimensat(AT_FDCWD, (folder / "FILE_ID.DIZ").c_str(), later, 0);
}

}  // namespace bench
