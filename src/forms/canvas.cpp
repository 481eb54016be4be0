/*
 * Translates drawing from an origin's coordinates to screen cells and drops whatever falls outside
 * the clip. The constructor cuts the clip to the screen and nested regions can only shrink it, so
 * a cell that passes the clip test is always a valid screen cell.
 */
#include "forms/canvas.h"

#include <algorithm>

namespace forms {

Rect Rect::intersect(const Rect& other) const {
  const int new_top = std::max(top, other.top);
  const int new_left = std::max(left, other.left);
  const int bottom = std::min(top + height, other.top + other.height);
  const int right = std::min(left + width, other.left + other.width);
  // Rectangles that do not meet would give a negative size; it becomes 0, and such a rectangle
  // contains no cell.
  return Rect{new_top, new_left, std::max(0, bottom - new_top), std::max(0, right - new_left)};
}

Canvas::Canvas(CellScreen& screen, Rect clip, int origin_row, int origin_column)
    : screen_(screen),
      clip_(clip.intersect(Rect{0, 0, kScreenRows, kScreenColumns})),
      origin_row_(origin_row),
      origin_column_(origin_column) {}

Canvas Canvas::region(int top, int left, int height, int width) const {
  const Rect area{origin_row_ + top, origin_column_ + left, height, width};
  // The new origin is the area's own corner, even where that is clipped away, so contents keep
  // their place and are cut rather than shifted.
  return Canvas(screen_, clip_.intersect(area), area.top, area.left);
}

void Canvas::put(int row, int column, unsigned char ch, unsigned char fg, unsigned char bg) {
  const int r = origin_row_ + row;
  const int c = origin_column_ + column;
  if (clip_.contains(r, c)) screen_.at(r, c) = Cell{ch, fg, bg};
}

void Canvas::put_text(int row, int column, std::string_view bytes, unsigned char fg,
                      unsigned char bg) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    put(row, column + static_cast<int>(i), static_cast<unsigned char>(bytes[i]), fg, bg);
  }
}

void Canvas::fill(int row, int column, int height, int width, unsigned char fg, unsigned char bg) {
  for (int r = row; r < row + height; ++r) {
    for (int c = column; c < column + width; ++c) put(r, c, ' ', fg, bg);
  }
}

void Canvas::set_caret(int row, int column) {
  const int r = origin_row_ + row;
  const int c = origin_column_ + column;
  // Outside the clip the screen's earlier caret stays as it is.
  if (clip_.contains(r, c)) screen_.caret = Caret{r, c, true};
}

}  // namespace forms
