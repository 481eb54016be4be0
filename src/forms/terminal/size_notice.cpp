/*
 * Builds the message from the sizes, wraps it at the terminal's columns, then cuts the lines to
 * its rows, losing the end of the text first.
 */
#include "forms/terminal/size_notice.h"

#include <algorithm>
#include <sstream>

namespace forms {

namespace {

// Greedy wrapping between words; a word wider than the line is broken where the line ends.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    // The 1 is the joining space: at width 20, "Please make the" (15) + 1 + "terminal" (8) is 24,
    // so a new line starts.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    while (line.size() > width) {
      lines.push_back(line.substr(0, width));
      line.erase(0, width);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

std::vector<std::string> size_notice(int columns, int rows, int needed_columns, int needed_rows) {
  // A width of 0 would keep the breaking loop in wrapped() from ending, and a negative one would
  // become huge as size_t.
  if (columns <= 0 || rows <= 0) return {};
  const std::string notice = "Please make the terminal at least " + std::to_string(needed_columns) +
                             " by " + std::to_string(needed_rows) + " (it is " +
                             std::to_string(columns) + " by " + std::to_string(rows) + ").";
  std::vector<std::string> lines = wrapped(notice, static_cast<std::size_t>(columns));
  lines.resize(std::min(lines.size(), static_cast<std::size_t>(rows)));
  return lines;
}

}  // namespace forms
