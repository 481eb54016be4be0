// The archiver's two routes, each figure the median of interleaved rounds with the lowest and
// highest round beside it:
// - the whole route: FILE_ID.DIZ stored first in archives of 1 MB and 100 MB of random data,
//   so that PKZIP.EXE rewrites the archive, against zip -u -j followed by a sync of the
//   archive and its folder (PKZIP flushes both); targets 1.0 at 1 MB and 0.6 at 100 MB; and
//   the first stamp of a tiny archive (one entry of 9 bytes: too few in front of the cut for
//   an update in place), target 1.0;
// - with QUILLET_BENCH_REFERENCE_PKZIP naming a PKZIP.EXE built from an earlier commit, the
//   same runs by it, and the in-place route against it at 1 MB and at 300,000 entries, in time
//   (target 1.05) and in peak memory (target 1.0).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archiver_common.h"
#include "spread.h"
#include "zip_loop.h"

namespace {

namespace fs = std::filesystem;
using bench::run_seconds;
using bench::Spread;
using bench::spread_of;

std::string shown(const Spread& s, const char* unit = " s") {
  char text[96] = {};
  std::snprintf(text, sizeof text, "%.4f%s [%.4f-%.4f]", s.median, unit, s.low, s.high);
  return text;
}

// One contestant of a row: a command run on its own fresh copy of the archive in work.
struct Contestant {
  std::string label;
  std::vector<std::vector<std::string>> commands;  // run one after another, timed together
};

struct Timed {
  std::vector<double> seconds;
  std::vector<long> peak_kb;
};

// Rounds of every contestant in turn, each on a fresh copy named copy_name in work.
std::vector<Timed> interleaved(const fs::path& archive, const fs::path& work,
                               const std::string& copy_name,
                               const std::vector<Contestant>& contestants, int rounds) {
  std::vector<Timed> timed(contestants.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t at = 0; at < contestants.size(); ++at) {
      fs::copy_file(archive, work / copy_name, fs::copy_options::overwrite_existing);
      bench::fresh_description(work, round);
      ::sync();  // the copy's dirty pages are not charged to the first flush that follows
      double seconds = 0;
      long peak_kb = 0;
      for (const auto& command : contestants[at].commands) {
        seconds += run_seconds(command, {"DOSDRIVE_X=" + work.string()}, work);
        peak_kb = std::max(peak_kb, bench::last_peak_kb);
      }
      timed[at].seconds.push_back(seconds);
      timed[at].peak_kb.push_back(peak_kb);
    }
  }
  return timed;
}

// The ratio of a to b, round by round.
Spread ratio(const Timed& a, const Timed& b) {
  std::vector<double> ratios;
  for (std::size_t at = 0; at < a.seconds.size(); ++at)
    ratios.push_back(a.seconds[at] / b.seconds[at]);
  return spread_of(ratios);
}

std::vector<std::string> pkzip(const std::string& program) {
  return {program, "-U", "X:\\A.ZIP", "X:\\FILE_ID.DIZ"};
}

const char* verdict(double value, double target) {
  return value <= target ? "met" : "MISSED";
}

// An archive of README.TXT alone, 9 bytes, made once into the cache.
fs::path tiny_archive(const fs::path& cache) {
  const fs::path archive = cache / "TINY.ZIP";
  if (fs::exists(archive)) return archive;
  std::ofstream(cache / "README.TXT") << "Read me\r\n";
  zip_t* zip = zip_open((archive.string() + ".part").c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  zip_file_add(zip, "README.TXT", zip_source_file(zip, (cache / "README.TXT").c_str(), 0, -1), 0);
  if (zip_close(zip) != 0) std::abort();
  fs::rename(archive.string() + ".part", archive);
  return archive;
}

void whole_rows(const fs::path& cache, const fs::path& work, const char* reference) {
  struct Row {
    const char* label;
    std::uint64_t bytes;
    int rounds;
    double target;
  };
  const Row rows[] = {{"tiny", 0, 21, 1.0},
                      {"1 MB", std::uint64_t{1} << 20, 11, 1.0},
                      {"100 MB", std::uint64_t{100} << 20, 5, 0.6}};
  const std::string zip = bench::host_program("zip").string();
  const std::string sync = bench::host_program("sync").string();
  for (const Row& row : rows) {
    const fs::path archive =
        row.bytes == 0 ? tiny_archive(cache) : bench::cached_archive(cache, row.bytes, true);
    std::vector<Contestant> contestants = {
        {"PKZIP", {pkzip(QUILLET_PKZIP_EXE)}},
        {"zip -u -j + sync",
         {{zip, "-q", "-u", "-j", "A.ZIP", "FILE_ID.DIZ"}, {sync, "A.ZIP", work.string()}}},
    };
    if (reference != nullptr) contestants.push_back({"reference", {pkzip(reference)}});
    const std::vector<Timed> timed = interleaved(archive, work, "A.ZIP", contestants, row.rounds);
    const Spread to_zip = ratio(timed[0], timed[1]);
    std::printf(
        "whole route %-6s PKZIP %s %ld KB   zip -u -j + sync %s   ratio %.3f [%.3f-%.3f] "
        "(target <= %.1f): %s\n",
        row.label, shown(spread_of(timed[0].seconds)).c_str(), timed[0].peak_kb.back(),
        shown(spread_of(timed[1].seconds)).c_str(), to_zip.median, to_zip.low, to_zip.high,
        row.target, verdict(to_zip.median, row.target));
    if (reference != nullptr) {
      const Spread to_reference = ratio(timed[0], timed[2]);
      std::printf("            against the reference %s: ratio %.3f [%.3f-%.3f]\n",
                  shown(spread_of(timed[2].seconds)).c_str(), to_reference.median, to_reference.low,
                  to_reference.high);
    }
  }
}

void in_place_rows(const fs::path& cache, const fs::path& work, const char* reference) {
  if (reference == nullptr) {
    std::printf("in place: no QUILLET_BENCH_REFERENCE_PKZIP given, nothing to compare with\n");
    return;
  }
  const std::pair<const char*, fs::path> rows[] = {
      {"1 MB", bench::cached_archive(cache, std::uint64_t{1} << 20)},
      {"300,000 entries", bench::cached_entries_archive(cache, 300000)},
  };
  for (const auto& [label, archive] : rows) {
    const std::vector<Timed> timed =
        interleaved(archive, work, "A.ZIP",
                    {{"PKZIP", {pkzip(QUILLET_PKZIP_EXE)}}, {"reference", {pkzip(reference)}}}, 9);
    const Spread time = ratio(timed[0], timed[1]);
    const long ours_kb = *std::max_element(timed[0].peak_kb.begin(), timed[0].peak_kb.end());
    const long theirs_kb = *std::max_element(timed[1].peak_kb.begin(), timed[1].peak_kb.end());
    const double memory = static_cast<double>(ours_kb) / static_cast<double>(theirs_kb);
    std::printf(
        "in place %-15s PKZIP %s   reference %s   ratio %.3f [%.3f-%.3f] (target <= "
        "1.05): %s   peak %ld KB against %ld KB, ratio %.3f (target <= 1.0): %s\n",
        label, shown(spread_of(timed[0].seconds)).c_str(),
        shown(spread_of(timed[1].seconds)).c_str(), time.median, time.low, time.high,
        verdict(time.median, 1.05), ours_kb, theirs_kb, memory, verdict(memory, 1.0));
  }
}

// Makes the archives in a child process of its own: the memory that making them takes is then
// not counted in the peak of the programs this process starts later.
void make_archives(const fs::path& cache) {
  const pid_t child = fork();
  if (child == 0) {
    for (const bool diz_first : {true, false})
      bench::cached_archive(cache, std::uint64_t{1} << 20, diz_first);
    bench::cached_archive(cache, std::uint64_t{100} << 20, true);
    bench::cached_entries_archive(cache, 300000);
    tiny_archive(cache);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
}

}  // namespace

int main() {
  const fs::path cache = QUILLET_BENCH_CACHE;
  const fs::path work = cache / "routes-work";
  fs::create_directories(work);
  const char* reference = std::getenv("QUILLET_BENCH_REFERENCE_PKZIP");
  make_archives(cache);
  std::printf("archiver routes: median seconds of interleaved rounds [lowest-highest]\n");
  whole_rows(cache, work, reference);
  in_place_rows(cache, work, reference);
  fs::remove_all(work);
  return 0;
}
