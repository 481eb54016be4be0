/*
 * Finds the rewriting program in the folder of the running executable, through the /proc/self/exe
 * link, and replaces this process's image with it; either way of failing comes back as a Failure
 * carrying the system's reason.
 */
#include "tools/pkzip/hand_over.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "tools/pkzip/output.h"

namespace pkzip {

namespace {

constexpr const char* kRewriterName = ".pkzip-rewrite";

}  // namespace

Failure hand_over(char** argv) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return failure(Message::kRewriterNotFound, {.reason = error.message()});
  const std::filesystem::path program = self.parent_path() / kRewriterName;
  // A successful execv discards this process's memory, buffered lines included, so they must go
  // out before it.
  flush_lines();
  ::execv(program.c_str(), argv);
  // Reached only after execv has failed, as it does not return on success.
  return failure(Message::kRewriterNotStarted,
                 {.file = program.string(), .reason = std::strerror(errno)});
}

}  // namespace pkzip
