#pragma once
// The reference of the listing benchmarks: `ls -f folder | sort >/dev/null`, the two programs
// joined by a pipe with no shell in between. Returns false when either could not start.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

extern char** environ;

inline bool run_ls_sort(const std::filesystem::path& folder) {
  int pipe_fds[2] = {-1, -1};
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  std::string ls = "ls", all = "-f", dir = folder.string(), sort = "sort";
  char* ls_args[] = {ls.data(), all.data(), dir.data(), nullptr};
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
  const bool spawned =
      ::posix_spawnp(&ls_pid, "ls", &ls_actions, nullptr, ls_args, environ) == 0 &&
      ::posix_spawnp(&sort_pid, "sort", &sort_actions, nullptr, sort_args, environ) == 0;
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  int status = 0;
  if (ls_pid > 0) ::waitpid(ls_pid, &status, 0);
  if (sort_pid > 0) ::waitpid(sort_pid, &status, 0);
  posix_spawn_file_actions_destroy(&ls_actions);
  posix_spawn_file_actions_destroy(&sort_actions);
  return spawned;
}
