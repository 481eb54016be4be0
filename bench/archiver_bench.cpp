// Updating FILE_ID.DIZ in archives of 1 MB, 100 MB and 1 GB of incompressible data: the Z:
// folder's PKZIP.EXE against zip -u -j on a copy of the same archive. Archives are made once
// into a cache folder and copied fresh for every run; each figure is the median of the runs.
// FILE_ID.DIZ is the archive's last entry, so PKZIP rewrites only the archive's tail: its
// time should not grow with the archive, and at 1 GB stay within a hundredth of zip's.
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
  return archive;
}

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
  waitpid(child, &status, 0);
  const auto end = std::chrono::steady_clock::now();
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
    for (int run = 0; run < size.runs; ++run) {
      fs::copy_file(archive, work / "OURS.ZIP", fs::copy_options::overwrite_existing);
      fs::copy_file(archive, work / "THEIRS.ZIP", fs::copy_options::overwrite_existing);
      std::ofstream(work / "FILE_ID.DIZ") << "description number " << run;
      const timespec later[2] = {{time(nullptr) + 10, 0}, {time(nullptr) + 10, 0}};
      utimensat(AT_FDCWD, (work / "FILE_ID.DIZ").c_str(), later, 0);
      sync();  // the copies' dirty pages are not charged to the first flush that follows
      ours.push_back(run_seconds({QUILLET_PKZIP_EXE, "-U", "X:\\OURS.ZIP", "X:\\FILE_ID.DIZ"},
                                 {"DOSDRIVE_X=" + work.string()}, work));
      reference.push_back(run_seconds(
          {"/usr/bin/zip", "-q", "-u", "-j", "THEIRS.ZIP", (work / "FILE_ID.DIZ").string()}, {},
          work));
    }
    const double ours_s = median(ours);
    const double reference_s = median(reference);
    std::printf("%-7s PKZIP %8.4f s   zip %8.4f s   ratio %.4f\n", size.label, ours_s, reference_s,
                ours_s / reference_s);
    last_ratio = ours_s / reference_s;
    ours_by_size.push_back(ours_s);
  }
  std::printf("PKZIP at 1 GB / at 1 MB: %.2f; ratio at 1 GB %.4f, target %.2f: %s\n",
              ours_by_size.back() / ours_by_size.front(), last_ratio, kTargetRatioAt1Gb,
              last_ratio <= kTargetRatioAt1Gb ? "met" : "missed");
  fs::remove_all(work);
  return 0;
}
