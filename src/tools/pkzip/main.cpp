// PKZIP.EXE: the archiver. "PKZIP -U archive file..." adds the files an archive lacks and
// replaces held copies by newer files; -A (the default) replaces them always.
#include <csignal>
#include <cstdio>
#include <string_view>
#include <vector>

#include "tools/pkzip/arguments.h"
#include "tools/pkzip/hand_over.h"
#include "tools/pkzip/update.h"

namespace {

constexpr std::string_view kBanner = "PKZIP  DOS archive utility of Quillet (on libzip)";
constexpr std::string_view kUsage = "Usage: PKZIP [-A | -U] archive[.ZIP] file...";

// A message on standard error, after the lines of the run so far.
void complain(std::string_view line) {
  pkzip::keep_printed_lines();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit then fails the write, like a full disk, instead of ending the run.
  std::signal(SIGXFSZ, SIG_IGN);
  pkzip::start_run(argv);
  if (!pkzip::continues_a_run()) {
    pkzip::print_line(kBanner);
    pkzip::keep_printed_lines();
  }
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto parsed = pkzip::parse_arguments(arguments);
  if (const auto* usage = std::get_if<pkzip::UsageError>(&parsed)) {
    complain("PKZIP: " + usage->message);
    complain(kUsage);
    return pkzip::exit_status(pkzip::FailureKind::kUsage);
  }
  const auto failure = pkzip::run_update(std::get<pkzip::Request>(parsed), pkzip::print_line);
  if (failure) {
    complain("PKZIP: " + failure->message);
    return pkzip::exit_status(failure->kind);
  }
  pkzip::keep_printed_lines();
  return 0;
}
