// Leaving the specification field on a folder of 50,000 archives: the time from the Tab to
// the filled list on the screen of the program in a pseudo-terminal, as a ratio to
// `ls -f FOLDER | sort` on the same folder, and the fill handler's time alone on a headless
// screen. Then folders of 50,000 and 200,000 names, half of them long host names that get
// generated short names: the headless fill against `ls -f | sort`, and its memory per name
// (peak resident memory during the fill less the memory before it, over the names, less
// the names' own length). The folders are made once and kept in the build tree.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "dos/collate.h"
#include "dos/machine.h"
#include "dos/search.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"
#include "harness/pty_session.h"
#include "ls_sort.h"
#include "mainfrm/mainfrm.h"
#include "spread.h"

namespace {

using bench::Spread;
using bench::spread_of;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kArchives = 50000;
constexpr int kRounds = 5;
constexpr double kTargetRatio = 1.5;
constexpr double kMixedTargetRatio = 1.2;
constexpr double kTargetBytesPerName = 120;
constexpr const char* kSpecification = "D:\\*.ZIP";
// List1's cells on the screen: interior row 6, column 2 of the window whose interior starts
// at screen row 3, column 4; 9 rows by 17 columns.
constexpr int kListTop = 9;
constexpr int kListLeft = 6;
constexpr int kListRows = 9;
constexpr int kListWidth = 17;

// Eight hex digits in small letters, scattered so that the folder's order is not sorted.
std::string host_name(int index) {
  const auto scattered = static_cast<std::uint32_t>(index) * 2654435761U;
  char name[16] = {};
  std::snprintf(name, sizeof name, "%08x.zip", scattered);
  return name;
}

std::filesystem::path make_folder() {
  const std::filesystem::path cache(QUILLET_BENCH_CACHE);
  const std::filesystem::path folder = cache / "archives50k";
  const std::filesystem::path done = cache / "archives50k.done";
  if (std::filesystem::exists(done)) return folder;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (int i = 0; i < kArchives; ++i) {
    const int fd = ::open((folder / host_name(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  const int fd = ::open(done.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  return folder;
}

// Half of the names long ("archive of the year nnnnnn.zip"), half plain, scattered.
std::string mixed_host_name(int index) {
  const auto scattered = static_cast<std::uint32_t>(index) * 2654435761U;
  char name[48] = {};
  std::snprintf(name, sizeof name, index % 2 == 0 ? "%08x.zip" : "archive of the year %08x.zip",
                scattered);
  return name;
}

std::filesystem::path make_mixed_folder(int names) {
  const std::filesystem::path cache(QUILLET_BENCH_CACHE);
  const std::string base = "mixed" + std::to_string(names);
  const std::filesystem::path folder = cache / base;
  const std::filesystem::path done = cache / (base + ".done");
  if (std::filesystem::exists(done)) return folder;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (int i = 0; i < names; ++i) {
    const int fd =
        ::open((folder / mixed_host_name(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  const int fd = ::open(done.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  return folder;
}

// The first rows of the filled list, as the screen shows them.
std::vector<std::string> first_rows() {
  std::vector<dos::Text> names;
  for (int i = 0; i < kArchives; ++i) {
    std::string name = host_name(i);
    std::ranges::transform(name, name.begin(), [](char c) {
      return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    names.emplace_back(name);
  }
  std::ranges::sort(names, dos::collates_before);
  std::vector<std::string> rows;
  for (int row = 0; row < kListRows; ++row) {
    std::string text = names[static_cast<std::size_t>(row)].bytes();
    text.resize(kListWidth, ' ');
    rows.push_back(text);
  }
  return rows;
}

template <typename F>
double best_ms(F&& work) {
  double best = 1e12;
  for (int round = 0; round < kRounds; ++round) {
    const double took = work();
    if (took < 0) return -1;
    best = std::min(best, took);
  }
  return best;
}

double elapsed_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// One program run: type the specification, then time from the Tab to the list on screen.
double terminal_fill_ms(const std::filesystem::path& folder, const std::vector<std::string>& rows) {
  e2e::PtySession session(e2e::SessionOptions{
      {QUILLET_BINARY}, {"DOSDRIVE_D=" + folder.string()}, folder.string(), 25, 80});
  if (!session.wait_for_text("Quit")) return -1;
  session.send_keys(kSpecification);
  if (!session.wait_for_row(kListTop - 5, kSpecification)) return -1;
  session.settle(milliseconds(100));
  const auto listed = [&](const e2e::PtySession& s) {
    for (int row = 0; row < kListRows; ++row) {
      std::string text;
      for (int column = kListLeft; column < kListLeft + kListWidth; ++column) {
        text += s.cell(kListTop + row, column).text;
      }
      if (text != rows[static_cast<std::size_t>(row)]) return false;
    }
    return true;
  };
  const auto started = Clock::now();
  session.tab();
  if (!session.wait_for(listed, milliseconds(60000))) return -1;
  return elapsed_ms(started);
}

// The handler alone on a headless screen, from an empty list.
double headless_fill_ms(const std::filesystem::path& folder, std::size_t& listed) {
  dos::install_machine(dos::Machine({"DOSDRIVE_D=" + folder.string()}, "/nonexistent-z", folder));
  forms::HeadlessBackend backend;
  forms::Runtime runtime{backend};
  app::start(runtime);
  runtime.control(mainfrm::kFormName, "Text2").set_text(kSpecification);
  const auto started = Clock::now();
  mainfrm::fill_archive_list(runtime);
  const double took = elapsed_ms(started);
  listed = runtime.control(mainfrm::kFormName, "List1").item_count();
  return took;
}

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:").
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return -1;
}

struct MixedFill {
  double ms = 0;
  double bytes_per_name = 0;  // beyond the names' own length
  std::size_t listed = 0;
};

constexpr std::string_view kChildSwitch = "--mixed-fill";

// In the process the benchmark starts for it: the headless fill of the folder, its time,
// the names listed and the memory per name, written to standard output.
int mixed_fill_child(const std::filesystem::path& folder) {
  dos::install_machine(dos::Machine({"DOSDRIVE_D=" + folder.string()}, "/nonexistent-z", folder));
  forms::HeadlessBackend backend;
  forms::Runtime runtime{backend};
  app::start(runtime);
  runtime.control(mainfrm::kFormName, "Text2").set_text(kSpecification);
  const long before_kb = status_kb("VmRSS:");
  const auto started = Clock::now();
  mainfrm::fill_archive_list(runtime);
  MixedFill result;
  result.ms = elapsed_ms(started);
  const long peak_kb = status_kb("VmHWM:");
  forms::Control& list = runtime.control(mainfrm::kFormName, "List1");
  result.listed = list.item_count();
  double text_bytes = 0;
  for (std::size_t i = 0; i < result.listed; ++i) {
    text_bytes += static_cast<double>(list.item(static_cast<long>(i)).size());
  }
  result.bytes_per_name = result.listed == 0
                              ? 0
                              : (static_cast<double>(peak_kb - before_kb) * 1024 - text_bytes) /
                                    static_cast<double>(result.listed);
  std::printf("%f %f %zu\n", result.ms, result.bytes_per_name, result.listed);
  return 0;
}

// The headless fill of a folder in a fresh process of this program, so that its peak
// memory is the fill's alone.
MixedFill mixed_fill(const std::filesystem::path& folder) {
  int pipe_fds[2] = {-1, -1};
  if (::pipe(pipe_fds) != 0) return MixedFill{-1, 0, 0};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::execl("/proc/self/exe", "list_fill_bench", kChildSwitch.data(), folder.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t got = 0; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  MixedFill result{-1, 0, 0};
  if (std::sscanf(output.c_str(), "%lf %lf %zu", &result.ms, &result.bytes_per_name,
                  &result.listed) != 3) {
    return MixedFill{-1, 0, 0};
  }
  return result;
}

// The file search alone, for the part of the handler's time that is the list's.
double search_ms() {
  const auto started = Clock::now();
  for (dos::Text name = dos::first_match(kSpecification); !name.empty(); name = dos::next_match()) {
  }
  return elapsed_ms(started);
}

// ls -f folder | sort >/dev/null, timed.
double reference_ms(const std::filesystem::path& folder) {
  const auto started = Clock::now();
  const bool ran = run_ls_sort(folder);
  return ran ? elapsed_ms(started) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && argv[1] == kChildSwitch) return mixed_fill_child(argv[2]);
  const std::filesystem::path folder = make_folder();
  const std::vector<std::string> rows = first_rows();
  const double ours = best_ms([&] { return terminal_fill_ms(folder, rows); });
  if (ours < 0) {
    std::fprintf(stderr, "list_fill: the program did not show the filled list\n");
    return 1;
  }
  const double theirs = best_ms([&] { return reference_ms(folder); });
  if (theirs < 0) {
    std::fprintf(stderr, "list_fill: ls or sort could not be started\n");
    return 1;
  }
  std::size_t listed = 0;
  const double handler = best_ms([&] { return headless_fill_ms(folder, listed); });
  const double search = best_ms(search_ms);
  std::printf(
      "list_fill: %d archives, Tab to the listed screen %.1f ms; ls -f | sort %.1f ms; "
      "ratio %.2f (target <= %.1f)\n",
      kArchives, ours, theirs, ours / theirs, kTargetRatio);
  std::printf(
      "list_fill: the fill handler alone, headless, %.1f ms for %zu names (the file search "
      "%.1f ms of it)\n",
      handler, listed, search);
  bool all_listed = listed == static_cast<std::size_t>(kArchives);
  for (const int names : {50000, 200000}) {
    const std::filesystem::path mixed = make_mixed_folder(names);
    // The fill and ls -f | sort take turns in every round; the figures are the medians of
    // the rounds, with the lowest and the highest.
    std::vector<double> fills;
    std::vector<double> references;
    std::vector<double> ratios;
    std::vector<double> bytes;
    for (int round = 0; round < kRounds; ++round) {
      const MixedFill fill = mixed_fill(mixed);
      const double reference = reference_ms(mixed);
      if (fill.ms < 0 || reference < 0) return 1;
      fills.push_back(fill.ms);
      references.push_back(reference);
      ratios.push_back(fill.ms / reference);
      bytes.push_back(fill.bytes_per_name);
      all_listed = all_listed && fill.listed == static_cast<std::size_t>(names);
    }
    const Spread fill = spread_of(fills);
    const Spread reference = spread_of(references);
    const Spread ratio = spread_of(ratios);
    const Spread per_name = spread_of(bytes);
    std::printf(
        "list_fill: %d names, half long, headless fill %.1f ms (%.1f-%.1f); ls -f | sort %.1f ms "
        "(%.1f-%.1f); ratio %.2f (%.2f-%.2f; target <= %.1f)%s; %.0f bytes per name beyond its "
        "text (%.0f-%.0f; target < %.0f)%s\n",
        names, fill.median, fill.low, fill.high, reference.median, reference.low, reference.high,
        ratio.median, ratio.low, ratio.high, kMixedTargetRatio,
        ratio.median <= kMixedTargetRatio ? "" : " MISSED", per_name.median, per_name.low,
        per_name.high, kTargetBytesPerName, per_name.median < kTargetBytesPerName ? "" : " MISSED");
  }
  return all_listed ? 0 : 1;
}
