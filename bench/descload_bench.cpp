// Loads description files of 1 KB to a full box (32,767 bytes), of short lines and of one
// long line, through the Go focus handler on a headless main window, and prints the time
// per byte, the spread of that figure over the sizes, and the ratio to reading the same
// file with the file services in one window. A box rebuilt line by line is timed beside
// it, to show the growth a per-line copy of the whole text would bring.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "dos/files.h"
#include "dos/machine.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"
#include "mainfrm/mainfrm.h"

namespace {

constexpr int kRounds = 5;
constexpr double kRoundSeconds = 0.05;

// Lines of 40 characters, or one line, ended by CR LF, size bytes in all.
std::string file_bytes(std::size_t size, bool short_lines) {
  std::string bytes;
  const std::size_t line = short_lines ? 40 : size - 2;
  while (bytes.size() + line + 2 <= size) bytes += std::string(line, 'd') + "\r\n";
  if (bytes.size() + 2 <= size) bytes += std::string(size - bytes.size() - 2, 'e') + "\r\n";
  return bytes;
}

// Seconds per call: the best of kRounds rounds of enough calls to fill kRoundSeconds.
template <typename F>
double seconds_per_call(F&& work) {
  int calls = 1;
  for (;;) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() >= kRoundSeconds) break;
    calls *= 2;
  }
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / calls);
  }
  return best;
}

// The box's text rebuilt from scratch for every line.
void rebuild_per_line(forms::Control& box, const std::string& bytes) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    box.set_text(box.text() + dos::Text(std::string_view(bytes).substr(start, end + 2 - start)));
    start = end + 2;
  }
}

struct Figure {
  double handler_ns_per_byte = 0;
  double reference_ns_per_byte = 0;
  double rebuild_ns_per_byte = 0;  // lines of 40 characters only
  // What the handler adds to opening and reading the file.
  double beyond_read() const { return handler_ns_per_byte - reference_ns_per_byte; }
};

double handler(const Figure& f) {
  return f.handler_ns_per_byte;
}
double beyond(const Figure& f) {
  return f.beyond_read();
}
double rebuild(const Figure& f) {
  return f.rebuild_ns_per_byte;
}

// The largest figure over the smallest, and the full box's over the 1 KB file's.
std::pair<double, double> spread_and_growth(const std::vector<Figure>& figures,
                                            double (*figure_of)(const Figure&)) {
  const auto [low, high] = std::ranges::minmax(figures, {}, figure_of);
  return {figure_of(high) / figure_of(low), figure_of(figures.back()) / figure_of(figures.front())};
}

}  // namespace

int main() {
  const std::filesystem::path folder = std::filesystem::path(QUILLET_BENCH_DATA) / "descload";
  std::filesystem::create_directories(folder);
  dos::install_machine(dos::Machine({"DOSDRIVE_C=" + folder.string()}, "/nonexistent-z", folder));
  forms::HeadlessBackend backend;
  forms::Runtime runtime(backend);
  app::start(runtime);
  runtime.process_queue();
  forms::Control& box = runtime.control(mainfrm::kFormName, "Text1");
  runtime.control(mainfrm::kFormName, "Text3").set_text("C:\\DESC.TXT");

  const std::vector<std::size_t> sizes = {1024, 2048, 4096, 8192, 16384, dos::kTextMax};
  bool sound = true;
  for (const bool short_lines : {true, false}) {
    std::vector<Figure> figures;
    std::printf("descload, %s:\n", short_lines ? "lines of 40 characters" : "one long line");
    for (const std::size_t size : sizes) {
      const std::string bytes = file_bytes(size, short_lines);
      std::ofstream(folder / "DESC.TXT", std::ios::binary) << bytes;
      const double per_byte = 1e9 / static_cast<double>(size);
      Figure figure;
      figure.handler_ns_per_byte = per_byte * seconds_per_call([&] {
                                     box.set_text("");
                                     mainfrm::load_descriptions(runtime);
                                   });
      sound = sound && box.text().bytes() == bytes && backend.bells() == 0;
      figure.reference_ns_per_byte = per_byte * seconds_per_call([] {
                                       dos::File file = dos::File::open_for_reading("C:\\DESC.TXT");
                                       const dos::Text read =
                                           file.read(1, static_cast<std::size_t>(file.length()));
                                       file.close();
                                       return read.size();
                                     });
      std::printf("  %5zu bytes: %5.2f ns/byte; one-window read %5.2f ns/byte (ratio %.2f)", size,
                  figure.handler_ns_per_byte, figure.reference_ns_per_byte,
                  figure.handler_ns_per_byte / figure.reference_ns_per_byte);
      if (short_lines) {
        figure.rebuild_ns_per_byte = per_byte * seconds_per_call([&] {
                                       box.set_text("");
                                       rebuild_per_line(box, bytes);
                                     });
        std::printf("; rebuilt per line, no file, %6.2f ns/byte", figure.rebuild_ns_per_byte);
      }
      std::printf("\n");
      figures.push_back(figure);
    }
    const auto [spread, growth] = spread_and_growth(figures, handler);
    const auto [beyond_spread, beyond_growth] = spread_and_growth(figures, beyond);
    std::printf(
        "  per byte, largest / smallest %.2f, full box / 1 KB %.2f; beyond the read: %.2f, "
        "%.2f\n",
        spread, growth, beyond_spread, beyond_growth);
    if (short_lines) {
      const auto [rebuild_spread, rebuild_growth] = spread_and_growth(figures, rebuild);
      std::printf("  rebuilt per line: largest / smallest %.2f, full box / 1 KB %.2f\n",
                  rebuild_spread, rebuild_growth);
    }
  }
  if (!sound) std::printf("descload: the box did not receive the file's lines\n");
  return sound ? 0 : 1;
}
