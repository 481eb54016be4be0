// The terminal side of the program against a dialog box of the same kind: time from start to
// the first complete screen, bytes sent to the terminal for one typed character, and CPU time
// used while waiting idle. Usage: terminal_bench [program ready-text] (the quillet program by
// default).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/pty_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Subject {
  std::string name;
  std::vector<std::string> argv;
  std::string ready_text;  // on the screen once the first frame is complete
  int typed_row = 0;       // where the typed character shows
};

struct Figures {
  double start_ms = 0;
  std::size_t bytes_per_key = 0;
  double idle_cpu_ms = 0;
};

// User and system CPU time of a running process, from /proc.
double cpu_ms(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool measure(const Subject& subject, Figures& figures) {
  const auto started = Clock::now();
  e2e::PtySession session(e2e::SessionOptions{subject.argv, {}, {}, 25, 80});
  if (!session.wait_for_text(subject.ready_text, milliseconds(10000))) return false;
  session.settle(milliseconds(300));  // the rest of the first frame
  figures.start_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - started).count() - 300.0;
  const std::size_t before = session.bytes_received();
  session.send_keys("k");
  if (!session.wait_for_row(subject.typed_row, "k", milliseconds(5000))) return false;
  session.settle(milliseconds(200));
  figures.bytes_per_key = session.bytes_received() - before;
  const double cpu_before = cpu_ms(session.pid());
  session.settle(milliseconds(5000));
  figures.idle_cpu_ms = cpu_ms(session.pid()) - cpu_before;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Subject own{"quillet", {QUILLET_BINARY}, "Quit", 4};
  if (argc >= 3) own = {argv[1], {argv[1]}, argv[2], 4};
  const Subject reference{
      "dialog --inputbox", {"/usr/bin/dialog", "--inputbox", "File Spec:", "8", "60"}, "Cancel", 0};
  Figures mine;
  Figures theirs;
  if (!measure(own, mine)) {
    std::fprintf(stderr, "%s did not show its screen\n", own.name.c_str());
    return 1;
  }
  Subject ref = reference;
  if (::access(ref.argv[0].c_str(), X_OK) != 0) {
    std::fprintf(stderr, "dialog is not installed\n");
    return 1;
  }
  // dialog's input field is two rows below its prompt, inside a frame of its own.
  ref.typed_row = -1;
  {
    e2e::PtySession probe(e2e::SessionOptions{ref.argv, {}, {}, 25, 80});
    probe.wait_for_text("File Spec:", milliseconds(10000));
    for (int row = 0; row < 25; ++row) {
      if (probe.row_text(row).find("File Spec:") != std::string::npos) ref.typed_row = row + 2;
    }
  }
  if (ref.typed_row < 0 || !measure(ref, theirs)) {
    std::fprintf(stderr, "dialog did not show its box\n");
    return 1;
  }
  std::printf("terminal: start to first frame %.1f ms vs %.1f ms (ratio %.2f)\n", mine.start_ms,
              theirs.start_ms, mine.start_ms / theirs.start_ms);
  std::printf("terminal: bytes for one typed key %zu vs %zu (ratio %.2f)\n", mine.bytes_per_key,
              theirs.bytes_per_key,
              static_cast<double>(mine.bytes_per_key) / static_cast<double>(theirs.bytes_per_key));
  std::printf("terminal: CPU while idle 5 s %.1f ms vs %.1f ms\n", mine.idle_cpu_ms,
              theirs.idle_cpu_ms);
  return 0;
}
