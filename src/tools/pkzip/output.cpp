#include "tools/pkzip/output.h"

#include <cstdio>
#include <string>

namespace pkzip {

namespace {

void write_line(std::FILE* stream, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
}

}  // namespace

void print_line(std::string_view line) {
  write_line(stdout, line);
}

void flush_lines() {
  std::fflush(stdout);
}

int print_failure(const Failure& failure) {
  flush_lines();
  write_line(stderr, "PKZIP: " + failure.text);
  if (message_status(failure.message) == dos::ExitStatus::kArchiverUsage) {
    write_line(stderr, message_text(Message::kUsage));
  }
  return failure.exit_status();
}

}  // namespace pkzip
