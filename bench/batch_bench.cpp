// Stamping 200 small archives: the time from Go to the report that ends the batch,
// through the program in a pseudo-terminal (COMMAND.COM and PKZIP of the Z: folder
// for each archive), against a loop run from here that per archive writes FILE_ID.DIZ, runs
// `zip -q -u -j ARCHIVE FILE_ID.DIZ` and `sync ARCHIVE FOLDER` (PKZIP flushes what it
// writes). The loop without sync is printed beside it, and so is the program with a
// do-nothing interpreter (a copy of true as COMSPEC), the batch's own share, with the bytes it
// writes to the terminal per archive. Each round also measures the floor of one update in the
// archives' folder (floor.h), and the program's time per archive is set against it. Archives are
// made once into the build tree and copied fresh for every round; each figure is the median of
// the rounds, with the lowest and the highest in brackets.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "batch_common.h"
#include "floor.h"
#include "harness/pty_session.h"
#include "spread.h"
#include "zip_loop.h"

namespace {

using bench::fail;
using bench::fresh_copy;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kArchives = 200;
constexpr int kRounds = 5;
constexpr double kTargetRatio = 0.6;  // against the synced loop
// The description box: interior row 6, column 24 of the window whose interior starts at
// screen row 3, column 4.
constexpr int kBoxRow = 10;
constexpr int kBoxColumn = 30;

std::string host_name(int index) {
  char name[16] = {};
  std::snprintf(name, sizeof name, "arc%03d.zip", index);
  return name;
}

std::string line_of(int index) {
  return "Archive " + std::to_string(index) + " stamped by the batch";
}

void add_entry(zip_t* archive, const char* name, const std::string& bytes, time_t mtime) {
  zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  const zip_int64_t index = zip_file_add(archive, name, source, 0);
  if (index < 0) std::abort();
  zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), mtime, 0);
}

// 200 archives of a text, 4 KB of random bytes and an old FILE_ID.DIZ each.
fs::path make_archives() {
  const fs::path cache(QUILLET_BENCH_CACHE);
  const fs::path folder = cache / "archives200";
  const fs::path done = cache / "archives200.done";
  if (fs::exists(done)) return folder;
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::mt19937 generator(200);
  for (int i = 1; i <= kArchives; ++i) {
    std::string data(4096, '\0');
    for (char& byte : data) byte = static_cast<char>(generator());
    const std::string text = "Read me of archive " + std::to_string(i) + "\r\n";
    const std::string old = "old description";
    zip_t* archive = zip_open((folder / host_name(i)).c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    if (archive == nullptr) std::abort();
    add_entry(archive, "README.TXT", text, 1'500'000'000);
    add_entry(archive, "DATA.BIN", data, 1'500'000'000);
    add_entry(archive, "FILE_ID.DIZ", old, 1'500'000'000);
    if (zip_close(archive) != 0) std::abort();
  }
  std::ofstream(done) << "made\n";
  return folder;
}

double reference_seconds(const fs::path& folder, bool with_sync) {
  std::vector<std::string> archives;
  for (int i = 1; i <= kArchives; ++i) archives.push_back(host_name(i));
  return bench::zip_loop_seconds(
      folder, archives, [](std::size_t i) { return line_of(static_cast<int>(i) + 1); }, with_sync);
}

std::string stamped_line(const fs::path& archive) {
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, nullptr);
  if (zip == nullptr) return "";
  std::string line;
  if (zip_file_t* file = zip_fopen(zip, "FILE_ID.DIZ", 0)) {
    char buffer[256];
    for (zip_int64_t got = 0; (got = zip_fread(file, buffer, sizeof buffer)) > 0;) {
      line.append(buffer, static_cast<std::size_t>(got));
    }
    zip_fclose(file);
  }
  zip_discard(zip);
  return line;
}

bool back_and_empty(const e2e::PtySession& session) {
  const std::string screen = session.screen_text();
  return session.on_alternate_screen() && screen.find("Quillet!") != std::string::npos &&
         screen.find(".ZIP") == std::string::npos && screen.find("stamped") == std::string::npos;
}

// A folder holding a copy of true as NOTHING.EXE, for COMSPEC=Y:\NOTHING.EXE.
fs::path do_nothing_folder() {
  const fs::path folder = fs::path(QUILLET_BENCH_CACHE) / "nothing";
  fs::create_directories(folder);
  fs::copy_file(bench::host_program("true"), folder / "NOTHING.EXE",
                fs::copy_options::overwrite_existing);
  return folder;
}

struct ProgramRun {
  double seconds = 0;
  double terminal_bytes = 0;  // written to the terminal from Go to the report, per archive
};

// With an interpreter (COMSPEC=Y:\NOTHING.EXE) that does nothing when nothing_folder is set.
ProgramRun program_run(const fs::path& folder, const fs::path& nothing_folder = {}) {
  std::vector<std::string> environment{"DOSDRIVE_D=" + folder.string()};
  if (!nothing_folder.empty()) {
    environment.push_back("DOSDRIVE_Y=" + nothing_folder.string());
    environment.emplace_back("COMSPEC=Y:\\NOTHING.EXE");
  }
  e2e::PtySession session(
      e2e::SessionOptions{{QUILLET_BINARY}, environment, folder.string(), 25, 80});
  if (!session.wait_for_text("Quit")) fail(session, "no main window");
  session.send_keys("D:\\*.ZIP");
  session.tab();
  if (!session.wait_for_text("ARC001.ZIP")) fail(session, "no archive list");
  session.tab();
  session.click(kBoxRow, kBoxColumn);
  for (int i = 1; i <= kArchives; ++i) {
    if (i > 1) session.enter();
    session.send_keys(line_of(i));
  }
  if (!session.wait_for_text(line_of(kArchives))) fail(session, "lines not typed");
  const std::size_t bytes_before = session.bytes_received();
  const auto start = Clock::now();
  session.alt('g');
  // The batch ends with its report, which Enter closes.
  const std::string report = "Stamped " + std::to_string(kArchives) + " archives.";
  if (!session.wait_for_text(report, std::chrono::minutes(5))) fail(session, "batch not done");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double bytes = static_cast<double>(session.bytes_received() - bytes_before) / kArchives;
  session.enter();
  if (!session.wait_for(back_and_empty)) fail(session, "report not closed");
  session.alt('q');
  session.wait_exit();
  for (const int i : {1, kArchives / 2, kArchives}) {
    if (!nothing_folder.empty()) break;
    if (stamped_line(folder / host_name(i)) != line_of(i)) fail(session, "wrong FILE_ID.DIZ");
  }
  return ProgramRun{seconds, bytes};
}

double program_seconds(const fs::path& folder, const fs::path& nothing_folder = {}) {
  return program_run(folder, nothing_folder).seconds;
}

}  // namespace

int main() {
  ::unsetenv("COMSPEC");  // the program's start-up supplies Z:\COMMAND.COM
  const fs::path archives = make_archives();
  const fs::path work = fs::path(QUILLET_BENCH_CACHE) / "work";
  std::vector<double> ours;
  std::vector<double> reference;
  std::vector<double> without_sync;
  std::vector<double> batch_alone;
  std::vector<double> against_loop;
  std::vector<double> against_floor;
  std::vector<double> bytes;
  std::vector<bench::Floor> floors;
  const fs::path nothing = do_nothing_folder();
  for (int round = 0; round < kRounds; ++round) {
    batch_alone.push_back(program_seconds(fresh_copy(archives, work), nothing));
    const ProgramRun run = program_run(fresh_copy(archives, work));
    ours.push_back(run.seconds);
    bytes.push_back(run.terminal_bytes);
    reference.push_back(reference_seconds(fresh_copy(archives, work), true));
    without_sync.push_back(reference_seconds(fresh_copy(archives, work), false));
    floors.push_back(bench::measure_floor(work, QUILLET_FLOOR_NOTHING, bench::kFloorRepeats));
    against_loop.push_back(ours.back() / reference.back());
    against_floor.push_back(bench::per_archive_against(ours.back(), kArchives, floors.back()));
  }
  fs::remove_all(work);
  const bench::Spread program = bench::spread_of(ours);
  const bench::Spread loop = bench::spread_of(reference);
  const bench::Spread ratio = bench::spread_of(against_loop);
  const bench::Spread floor_ratio = bench::spread_of(against_floor);
  const auto per_archive_ms = [](double seconds) { return seconds * 1000 / kArchives; };
  std::printf(
      "batch: %d archives, program %.3f s (%.3f-%.3f), zip -u -j + sync %.3f s (%.3f-%.3f), "
      "ratio %.2f (%.2f-%.2f; goal <= %.1f)%s\n",
      kArchives, program.median, program.low, program.high, loop.median, loop.low, loop.high,
      ratio.median, ratio.low, ratio.high, kTargetRatio,
      bench::verdict(ratio.median <= kTargetRatio));
  bench::print_floor("       ", floors);
  std::printf(
      "       per archive %.2f ms (%.2f-%.2f), against the floor %.2f (%.2f-%.2f; goal <= %.1f)%s\n"
      "       zip -u -j without sync %.3f s; program with a do-nothing interpreter %.3f s;"
      " %.0f bytes to the terminal per archive\n",
      per_archive_ms(program.median), per_archive_ms(program.low), per_archive_ms(program.high),
      floor_ratio.median, floor_ratio.low, floor_ratio.high, bench::kFloorTarget,
      bench::verdict(floor_ratio.median <= bench::kFloorTarget),
      bench::spread_of(without_sync).median, bench::spread_of(batch_alone).median,
      bench::spread_of(bytes).median);
  return 0;
}
