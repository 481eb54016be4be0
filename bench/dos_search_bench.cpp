// Lists a folder of 50,000 files (half of them with long host names) through the file
// search and sorts the names in the collating order, and prints the time as a ratio to
// `ls -f FOLDER | sort` on the same folder. The folder is made once and kept.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/collate.h"
#include "dos/machine.h"
#include "dos/search.h"
#include "ls_sort.h"

namespace {

constexpr int kFiles = 50000;
constexpr int kRounds = 5;

std::filesystem::path make_folder() {
  const std::filesystem::path folder = std::filesystem::path(QUILLET_BENCH_DATA) / "folder50k";
  const std::filesystem::path done = std::filesystem::path(QUILLET_BENCH_DATA) / "folder50k.done";
  if (std::filesystem::exists(done)) return folder;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (int i = 0; i < kFiles; ++i) {
    const std::string number = std::to_string(i);
    const std::string name =
        i % 2 == 0 ? "F" + number + ".ZIP" : "Long archive name number " + number + ".zip";
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  const int fd = ::open(done.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  return folder;
}

template <typename F>
double best_seconds(F&& work) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

std::size_t search_and_sort(const dos::Machine& machine) {
  dos::FileSearch search;
  std::vector<dos::Text> names;
  for (dos::Text n = search.first("D:\\*.*", machine); !n.empty(); n = search.next()) {
    names.push_back(std::move(n));
  }
  std::sort(names.begin(), names.end(), dos::collates_before);
  return names.size();
}

}  // namespace

int main() {
  const std::filesystem::path folder = make_folder();
  const dos::Machine machine({"DOSDRIVE_D=" + folder.string()}, "/nonexistent-z", "/");
  std::size_t found = 0;
  const double ours = best_seconds([&] { found = search_and_sort(machine); });
  const double theirs = best_seconds([&] { run_ls_sort(folder); });
  std::printf(
      "dos_search: %zu names listed and sorted in %.1f ms; ls -f | sort %.1f ms; "
      "ratio %.2f (target <= 2.0)\n",
      found, ours * 1e3, theirs * 1e3, ours / theirs);
  return found == static_cast<std::size_t>(kFiles) ? 0 : 1;
}
