#pragma once
// The 80 by 25 text screen as a grid of cells: a code page 437 byte and its two colours
// from the 16-colour palette. Forms draw into it; a backend shows it.

#include <array>
#include <string>
#include <string_view>

namespace forms {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

struct Cell {
  unsigned char ch = ' ';
  unsigned char fg = 7;
  unsigned char bg = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Caret {
  int row = 0;
  int column = 0;
  bool visible = false;
  friend bool operator==(const Caret&, const Caret&) = default;
};

class CellScreen {
 public:
  CellScreen() { clear(); }

  static bool contains(int row, int column) {
    return row >= 0 && row < kScreenRows && column >= 0 && column < kScreenColumns;
  }
  Cell& at(int row, int column) { return cells_[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }

  void clear(unsigned char fg = 7, unsigned char bg = 0);
  // Writes bytes from (row, column) to the right, clipped at the screen's edges.
  void put_text(int row, int column, std::string_view bytes, unsigned char fg, unsigned char bg);
  void fill(int top, int left, int height, int width, Cell cell);

  // One row of the screen as UTF-8, code page 437 glyphs, trailing blanks kept.
  std::string row_text(int row) const;
  // The whole screen as rows joined by '\n'.
  std::string to_string() const;
  // One row's colours, a hex digit pair "fb" per cell (foreground, background), for tests.
  std::string row_colours(int row) const;

  Caret caret;

  friend bool operator==(const CellScreen&, const CellScreen&) = default;

 private:
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>(row) * kScreenColumns + static_cast<std::size_t>(column);
  }
  std::array<Cell, static_cast<std::size_t>(kScreenRows) * kScreenColumns> cells_{};
};

}  // namespace forms
