#include "tools/pkzip/output.h"

#include <cstdio>
#include <string>

#include "dos/printable.h"

namespace pkzip {

namespace {

// Every line goes through the one filter: undo records and links are named by host paths.
void write_line(std::FILE* stream, std::string_view line) {
  const std::string shown = dos::printable(line);
  std::fwrite(shown.data(), 1, shown.size(), stream);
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
  write_line(stderr, "PKZIP: " + message_text(failure.message, failure.fields()));
  if (message_status(failure.message) == dos::ExitStatus::kArchiverUsage) {
    write_line(stderr, message_text(Message::kUsage));
  }
  return failure.exit_status();
}

}  // namespace pkzip
