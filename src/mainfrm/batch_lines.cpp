/*
 * Splits the box text at CR LF, either counting its lines or taking off the first.
 */
#include "mainfrm/batch_lines.h"

namespace mainfrm {

std::size_t count_lines(const dos::Text& box) {
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = box.view().find(dos::kCrLf, start);
    if (end == std::string_view::npos) break;
    ++count;
    start = end + dos::kCrLf.size();
  }
  // After a closing CR LF start equals the size, so nothing is added; an empty box counts 0.
  return start < box.size() ? count + 1 : count;
}

TakenLine take_line(const dos::Text& box) {
  const std::size_t position = dos::instr(box, dos::Text(dos::kCrLf));
  if (position == 0) return TakenLine{box, dos::Text()};
  const long end = static_cast<long>(position);
  // Positions count from 1: for "AB" CR LF, end is 3, the line is 2 long and the rest starts at 5.
  return TakenLine{dos::left(box, end - 1), dos::mid(box, end + 2)};
}

}  // namespace mainfrm
