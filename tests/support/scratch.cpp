/*
 * Makes scratch folders, writes and reads whole files, and runs programs in child processes. Both
 * ways of running build the argument and environment arrays before the fork, share the code that
 * turns the child into the program, and reduce the result of the wait to one number. Output comes
 * back either through a file, read after the program has ended, or through a pseudo-terminal,
 * which is drained before the child is waited for.
 */
#include "support/scratch.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

ScratchFolder::ScratchFolder() {
  // A name that is a valid DOS name as it stands ("qtAb3xY9"), so that its DOS name is its
  // capitals whatever else comes and goes in the temporary folder: a long name would get a
  // generated ~N name that other programs' folders there could shift while a test runs.
  std::string pattern = (std::filesystem::temp_directory_path() / "qtXXXXXX").string();
  // mkdtemp creates the folder and puts its real name over the X's in place, so pattern is the
  // path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  // With an error_code a failed removal is passed over; an exception leaving a destructor would
  // end the test program.
  std::filesystem::remove_all(path_, error);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool written = fd >= 0;
  // write may take fewer bytes than asked, so the loop goes on with the rest. Empty bytes skip it
  // and leave an empty file.
  while (written && !bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    written = count > 0;
    if (written) bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  if (fd >= 0) ::close(fd);
  if (!written) {
    std::fprintf(stderr, "test scaffolding: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
    std::abort();
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

namespace {

// The arrays that execve needs, as pointers into the strings held beside them; a Command must
// outlive their use.
struct Command {
  std::vector<std::string> argv_strings;
  std::vector<std::string> env_strings;
  std::vector<char*> argv;
  std::vector<char*> envp;

  Command(const std::filesystem::path& program, const std::vector<std::string>& arguments,
          const RunOptions& options)
      : argv_strings{program.string()}, env_strings(options.environment) {
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    // Pointers are taken only when the last string is in place, since a growing vector moves its
    // strings and would leave earlier pointers dangling.
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
  }
};

// In the child: the folder and the limit of the options, then the program.
[[noreturn]] void exec_child(Command& command, const RunOptions& options) {
  if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
    _exit(126);
  }
  if (options.file_size_limit) {
    // Soft and hard limit are equal, so an ordinary program cannot raise it again. A write past it
    // brings SIGXFSZ, which kills a program that does not handle it.
    const rlimit limit{static_cast<rlim_t>(*options.file_size_limit),
                       static_cast<rlim_t>(*options.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  execve(command.argv[0], command.argv.data(), command.envp.data());
  // Reached only when execve fails. _exit skips the exit handlers and stream buffers the child
  // inherited from the test.
  _exit(127);
}

}  // namespace

pid_t start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const RunOptions& options, const std::filesystem::path& output_file) {
  Command command(program, arguments, options);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    exec_child(command, options);
  }
  return child;
}

Finished run_on_terminal(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, const RunOptions& options) {
  Command command(program, arguments, options);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) exec_child(command, options);
  Finished finished;
  // Without a child the status stays -1, which no ended program gives.
  if (child < 0) return finished;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO once the program and its terminal are gone
    for (ssize_t i = 0; i < got; ++i) {
      // The terminal sends "\n" as "\r\n"; dropping each '\r' gives plain line ends.
      if (buffer[i] != '\r') finished.output += buffer[i];
    }
  }
  close(master);
  // Waiting comes after the reading: a program that filled the terminal's buffer would block and
  // never end.
  finished.status = wait_status(child);
  return finished;
}

void wait_for_output(const std::filesystem::path& output_file, std::string_view text) {
  // There is no time limit here, so text must be something the program is sure to print.
  while (read_file(output_file).find(text) == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int wait_status(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  // A program killed by SIGKILL, signal 9, gives 137; one that exits with 3 gives 3.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

Finished run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const RunOptions& options) {
  char output_name[] = "/tmp/quillet-tools-output-XXXXXX";
  const int fd = mkstemp(output_name);
  // mkstemp was needed for the unique name; the child opens the file again by that name.
  close(fd);
  Finished finished;
  finished.status = wait_status(start(program, arguments, options, output_name));
  finished.output = read_file(output_name);
  unlink(output_name);
  return finished;
}

std::filesystem::path host_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (std::filesystem::exists(std::filesystem::path(folder) / name)) {
      return std::filesystem::path(folder) / name;
    }
  }
  return name;
}

bool become_nobody() {
  // The user id goes last, because without root's rights the two group calls would be refused.
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace test_support
