#pragma once
// Drawing into the cell screen through a clip rectangle, with coordinates relative to an
// origin: a form draws its controls through it, each control in its own cells.

#include <string_view>

#include "forms/cell_screen.h"

namespace forms {

struct Rect {
  int top = 0;
  int left = 0;
  int height = 0;
  int width = 0;

  bool contains(int row, int column) const {
    return row >= top && row < top + height && column >= left && column < left + width;
  }
  Rect intersect(const Rect& other) const;
};

class Canvas {
 public:
  // Draws at screen cells origin + (row, column), only inside clip (screen coordinates).
  Canvas(CellScreen& screen, Rect clip, int origin_row, int origin_column);

  // The canvas of a rectangle given relative to this one's origin, clipped to it.
  Canvas region(int top, int left, int height, int width) const;

  void put(int row, int column, unsigned char ch, unsigned char fg, unsigned char bg);
  void put_text(int row, int column, std::string_view bytes, unsigned char fg, unsigned char bg);
  void fill(int row, int column, int height, int width, unsigned char fg, unsigned char bg);
  // Shows the caret at the cell, when the cell is inside the clip.
  void set_caret(int row, int column);

 private:
  CellScreen& screen_;
  Rect clip_;
  int origin_row_ = 0;
  int origin_column_ = 0;
};

}  // namespace forms
