// A batch at folder scale: the program started in a folder of archives, as a user starts it,
// stamps F01*.ZIP with the lines of a description file, from Go to the report that ends the
// batch, against the synced zip loop over the same archives (zip_loop.h). Printed:
// - 1,000 archives in a folder of 10,000, against the loop, and per archive against the floor
//   of one update measured in the folder in the same round (floor.h);
// - the same with tiny archives stamped for the first time (one entry of 9 bytes, no
//   FILE_ID.DIZ: under 64 bytes lie in front of the cut, so PKZIP takes the whole route);
// - 100 archives in folders of 100, 1,000 and 10,000: the cost per archive of each, the
//   loop's, and the growth from 100 to 10,000;
// - the same two with long host names ("f01 archive nnnnn.zip"), under the same goals.
// Host names are f01nnnnn.zip for the archives stamped and f02... onwards for the rest. The
// folders are made once into the build tree and copied fresh for every round; the program
// and the loop take turns in every round, and each figure is the median of the rounds with
// the lowest and the highest in brackets.
#include <sys/types.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "batch_common.h"
#include "floor.h"
#include "harness/pty_session.h"
#include "spread.h"
#include "zip_loop.h"

namespace {

using bench::Spread;
using bench::spread_of;

using bench::fail;
using bench::fresh_copy;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr double kLargeBatchTarget = 0.6;  // against the loop
constexpr double kGrowthTarget = 1.25;     // per archive, 10,000 against 100

struct Shape {
  int folder_size;
  int stamped;
  bool long_names;
  bool tiny = false;  // README.TXT alone
};

std::string host_name(int index, int stamped, bool long_names) {
  // The first `stamped` archives are group 01; the others fill groups 02 onwards.
  const int group = index < stamped ? 1 : 2 + (index - stamped) / 100000;
  const int number = index < stamped ? index : (index - stamped) % 100000;
  char name[48] = {};
  std::snprintf(name, sizeof name, long_names ? "f%02d archive %05d.zip" : "f%02d%05d.zip", group,
                number);
  return name;
}

std::string line_of(std::size_t index) {
  return "Archive " + std::to_string(index + 1) + " stamped";
}

std::string make_archive_bytes(int seed, bool tiny) {
  std::mt19937 generator(static_cast<unsigned>(seed));
  std::string data(4096, '\0');
  for (char& byte : data) byte = static_cast<char>(generator());
  zip_error_t error;
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) std::abort();
  const std::string text = "Read me\r\n";
  const std::string old = "old description";
  std::vector<std::pair<const char*, const std::string*>> entries = {{"README.TXT", &text}};
  if (!tiny) entries.insert(entries.end(), {{"DATA.BIN", &data}, {"FILE_ID.DIZ", &old}});
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
    const zip_int64_t index = zip_file_add(archive, name, source, 0);
    if (index < 0) std::abort();
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 1'500'000'000, 0);
  }
  if (zip_close(archive) != 0) std::abort();
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

// The folder of a shape, made once: its archives and IDS.TXT with one line per archive
// stamped, LF-ended.
fs::path make_folder(const Shape& shape) {
  const std::string name = "f" + std::to_string(shape.folder_size) + "-s" +
                           std::to_string(shape.stamped) + (shape.long_names ? "-long" : "") +
                           (shape.tiny ? "-tiny" : "");
  const fs::path cache(QUILLET_BENCH_CACHE);
  const fs::path folder = cache / name;
  const fs::path done = cache / (name + ".done");
  if (fs::exists(done)) return folder;
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string bytes = make_archive_bytes(shape.folder_size, shape.tiny);
  for (int i = 0; i < shape.folder_size; ++i) {
    std::ofstream(folder / host_name(i, shape.stamped, shape.long_names), std::ios::binary)
        << bytes;
  }
  std::ofstream lines(folder / "IDS.TXT", std::ios::binary);
  for (int i = 0; i < shape.stamped; ++i) lines << line_of(static_cast<std::size_t>(i)) << '\n';
  lines.close();
  std::ofstream(done) << "made\n";
  return folder;
}

double program_seconds(const fs::path& folder, const Shape& shape) {
  e2e::PtySession session(e2e::SessionOptions{{QUILLET_BINARY}, {}, folder.string(), 25, 80});
  if (!session.wait_for_text("Quit")) fail(session, "no main window");
  session.send_keys("F01*.ZIP");
  session.tab();
  const auto listed = [](const e2e::PtySession& p) {  // the field and at least one item
    const std::string screen = p.screen_text();
    const std::size_t first = screen.find(".ZIP");
    return first != std::string::npos && screen.find(".ZIP", first + 1) != std::string::npos;
  };
  if (!session.wait_for(listed, std::chrono::minutes(1))) fail(session, "no archive list");
  session.send_keys("IDS.TXT");
  session.tab();
  if (!session.wait_for_text("Archive 1 stamped")) fail(session, "no lines");
  const auto start = Clock::now();
  session.enter();  // Go has the focus
  const std::string report = "Stamped " + std::to_string(shape.stamped) + " archives.";
  if (!session.wait_for_text(report, std::chrono::minutes(10))) fail(session, "batch not done");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  session.enter();
  session.alt('q');
  session.wait_exit();
  return seconds;
}

double reference_seconds(const fs::path& folder, const Shape& shape) {
  std::vector<std::string> archives;
  for (int i = 0; i < shape.stamped; ++i)
    archives.push_back(host_name(i, shape.stamped, shape.long_names));
  return bench::zip_loop_seconds(folder, archives, line_of, true);
}

// The figures of one shape's rounds: each round runs the program, then the loop, then
// measures the floor in the loop's folder.
struct Rounds {
  std::vector<double> program_s;
  std::vector<double> loop_s;
  std::vector<bench::Floor> floors;
};

void add_round(const Shape& shape, Rounds& rounds) {
  const fs::path folder = make_folder(shape);
  const fs::path work = fs::path(QUILLET_BENCH_CACHE) / "work";
  rounds.program_s.push_back(program_seconds(fresh_copy(folder, work), shape));
  rounds.loop_s.push_back(reference_seconds(fresh_copy(folder, work), shape));
  rounds.floors.push_back(bench::measure_floor(work, QUILLET_FLOOR_NOTHING, bench::kFloorRepeats));
  fs::remove_all(work);
}

// Each round's value of a figure of two series.
std::vector<double> per_round(const std::vector<double>& a, const std::vector<double>& b,
                              double (*figure)(double, double)) {
  std::vector<double> out;
  for (std::size_t i = 0; i < a.size(); ++i) out.push_back(figure(a[i], b[i]));
  return out;
}

double ratio(double a, double b) {
  return a / b;
}

const char* names_of(bool long_names) {
  return long_names ? "long host names" : "short host names";
}

void large_batch_row(const char* label, const Shape& shape) {
  Rounds rounds;
  for (int round = 0; round < kRounds; ++round) add_round(shape, rounds);
  const Spread program = spread_of(rounds.program_s);
  const Spread loop = spread_of(rounds.loop_s);
  const Spread against = spread_of(per_round(rounds.program_s, rounds.loop_s, ratio));
  std::printf(
      "%s in a folder of 10,000 (%s): program %.2f s (%.2f-%.2f), "
      "zip -u -j + sync %.2f s (%.2f-%.2f), ratio %.2f (%.2f-%.2f; goal <= %.1f)%s\n",
      label, names_of(shape.long_names), program.median, program.low, program.high, loop.median,
      loop.low, loop.high, against.median, against.low, against.high, kLargeBatchTarget,
      bench::verdict(against.median <= kLargeBatchTarget));
  std::vector<double> floor_ratios;
  for (std::size_t i = 0; i < rounds.floors.size(); ++i) {
    floor_ratios.push_back(
        bench::per_archive_against(rounds.program_s[i], shape.stamped, rounds.floors[i]));
  }
  const Spread floor = spread_of(floor_ratios);
  bench::print_floor("  ", rounds.floors);
  std::printf("  per archive %.2f ms, against the floor %.2f (%.2f-%.2f; goal <= %.1f)%s\n",
              program.median * 1000 / shape.stamped, floor.median, floor.low, floor.high,
              bench::kFloorTarget, bench::verdict(floor.median <= bench::kFloorTarget));
}

// 100 archives in folders of 100, 1,000 and 10,000, the sizes taken in turn in every round.
void per_archive_rows(bool long_names) {
  constexpr std::array<int, 3> kSizes{100, 1000, 10000};
  constexpr int kStamped = 100;
  std::array<Rounds, kSizes.size()> rounds;
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
      add_round(Shape{kSizes[i], kStamped, long_names}, rounds[i]);
    }
  }
  const auto per_archive_ms = [](double seconds) { return seconds * 1000 / kStamped; };
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    const Spread ours = spread_of(rounds[i].program_s);
    const Spread loop = spread_of(rounds[i].loop_s);
    const Spread against = spread_of(per_round(rounds[i].program_s, rounds[i].loop_s, ratio));
    std::printf(
        "batch of 100 in a folder of %5d (%s): %.2f ms per archive (%.2f-%.2f), loop %.2f ms "
        "(%.2f-%.2f), ratio %.2f (%.2f-%.2f)\n",
        kSizes[i], names_of(long_names), per_archive_ms(ours.median), per_archive_ms(ours.low),
        per_archive_ms(ours.high), per_archive_ms(loop.median), per_archive_ms(loop.low),
        per_archive_ms(loop.high), against.median, against.low, against.high);
  }
  const Spread growth =
      spread_of(per_round(rounds.back().program_s, rounds.front().program_s, ratio));
  std::printf("  per archive, 10,000 against 100 (%s): %.2f (%.2f-%.2f; target <= %.2f)%s\n",
              names_of(long_names), growth.median, growth.low, growth.high, kGrowthTarget,
              bench::verdict(growth.median <= kGrowthTarget));
}

}  // namespace

int main() {
  ::unsetenv("COMSPEC");  // the program's start-up supplies Z:\COMMAND.COM
  large_batch_row("batch of 1,000 (F01*.ZIP)", Shape{10000, 1000, false});
  large_batch_row("batch of 1,000 (F01*.ZIP)", Shape{10000, 1000, true});
  large_batch_row("batch of 1,000 tiny archives, first stamp,", Shape{10000, 1000, false, true});
  per_archive_rows(false);
  per_archive_rows(true);
  return 0;
}
