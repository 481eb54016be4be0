#pragma once
// The reference of the batch benchmarks: a loop run from here that per archive writes
// FILE_ID.DIZ, runs `zip -q -u -j ARCHIVE FILE_ID.DIZ` and, when asked, `sync ARCHIVE
// FOLDER` (PKZIP flushes what it writes). The programs are run without a shell.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;  // NOLINT: passed to the reference programs

namespace bench {

inline std::filesystem::path host_program(const std::string& name) {
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin");
  for (std::string folder; std::getline(path, folder, ':');) {
    if (std::filesystem::exists(std::filesystem::path(folder) / name)) {
      return std::filesystem::path(folder) / name;
    }
  }
  std::fprintf(stderr, "%s not found\n", name.c_str());
  std::exit(1);
}

// Runs command in folder, its output thrown away; ends the benchmark when it fails.
inline void run_quietly(const std::vector<std::string>& command,
                        const std::filesystem::path& folder) {
  std::vector<std::string> args = command;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", command.front().c_str());
    std::exit(1);
  }
}

// The seconds the loop takes over the archives (host names in folder), the line for each
// given by line_of(position from 0).
template <typename LineOf>
double zip_loop_seconds(const std::filesystem::path& folder,
                        const std::vector<std::string>& archives, LineOf line_of, bool with_sync) {
  const std::string zip = host_program("zip").string();
  const std::string sync = host_program("sync").string();
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < archives.size(); ++i) {
    std::ofstream(folder / "FILE_ID.DIZ", std::ios::binary | std::ios::trunc) << line_of(i);
    const std::string archive = (folder / archives[i]).string();
    run_quietly({zip, "-q", "-u", "-j", archive, "FILE_ID.DIZ"}, folder);
    if (with_sync) run_quietly({sync, archive, folder.string()}, folder);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
