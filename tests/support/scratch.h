#pragma once
// Test scaffolding: a scratch folder removed afterwards, file helpers, and running a built
// program with an environment and an optional file size limit.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes the bytes as the whole file, made when missing (0666 less the umask). A file that
// cannot be written ends the test program with a message: a fixture never goes on without
// the file it meant to make.
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

struct Finished {
  int status = -1;  // exit status, 128 + the signal when killed
  std::string output;
};

struct RunOptions {
  std::vector<std::string> environment;
  std::optional<off_t> file_size_limit;
  std::filesystem::path working_directory;  // empty: the test's own
};

// Starts program with arguments; returns its pid. Its output goes to output_file.
pid_t start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const RunOptions& options, const std::filesystem::path& output_file);
int wait_status(pid_t child);
// Waits until a started program's output file holds text (a line it prints while it waits).
void wait_for_output(const std::filesystem::path& output_file, std::string_view text);
Finished run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const RunOptions& options);
// The path of a host program found along PATH; the bare name when none is found.
std::filesystem::path host_program(const std::string& name);

// In a child process of root's: becomes user nobody, with no supplementary groups left, so
// that the child's file access is an ordinary user's. False when any step fails.
inline constexpr uid_t kNobody = 65534;
bool become_nobody();

// The same as run, with standard output and error on a terminal of their own (line ends as
// "\n").
Finished run_on_terminal(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, const RunOptions& options);

}  // namespace test_support
