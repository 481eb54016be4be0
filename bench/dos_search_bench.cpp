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

extern char** environ;  // NOLINT: passed to the reference programs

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

// ls -f folder | sort >/dev/null, with no shell in between.
void reference(const std::filesystem::path& folder) {
  int pipe_fds[2] = {-1, -1};
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  std::string ls = "ls", f = "-f", dir = folder.string(), sort = "sort";
  char* ls_args[] = {ls.data(), f.data(), dir.data(), nullptr};
  char* sort_args[] = {sort.data(), nullptr};
  posix_spawn_file_actions_t ls_actions;
  posix_spawn_file_actions_init(&ls_actions);
  posix_spawn_file_actions_adddup2(&ls_actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_t sort_actions;
  posix_spawn_file_actions_init(&sort_actions);
  posix_spawn_file_actions_adddup2(&sort_actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&sort_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t ls_pid = -1;
  pid_t sort_pid = -1;
  ::posix_spawnp(&ls_pid, "ls", &ls_actions, nullptr, ls_args, environ);
  ::posix_spawnp(&sort_pid, "sort", &sort_actions, nullptr, sort_args, environ);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  int status = 0;
  ::waitpid(ls_pid, &status, 0);
  ::waitpid(sort_pid, &status, 0);
  posix_spawn_file_actions_destroy(&ls_actions);
  posix_spawn_file_actions_destroy(&sort_actions);
}

}  // namespace

int main() {
  const std::filesystem::path folder = make_folder();
  const dos::Machine machine({"DOSDRIVE_D=" + folder.string()}, "/nonexistent-z", "/");
  std::size_t found = 0;
  const double ours = best_seconds([&] { found = search_and_sort(machine); });
  const double theirs = best_seconds([&] { reference(folder); });
  std::printf(
      "dos_search: %zu names listed and sorted in %.1f ms; ls -f | sort %.1f ms; "
      "ratio %.2f (target <= 2.0)\n",
      found, ours * 1e3, theirs * 1e3, ours / theirs);
  return found == static_cast<std::size_t>(kFiles) ? 0 : 1;
}
