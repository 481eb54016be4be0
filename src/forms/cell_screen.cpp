/*
 * Fills the cell grid with clipped writes and reads it back as UTF-8 text or colour digits. The
 * writers skip cells off the screen, but the row readers index directly and need a row from 0 to
 * 24.
 */
#include "forms/cell_screen.h"

#include "forms/codepage.h"

namespace forms {

void CellScreen::clear(unsigned char fg, unsigned char bg) {
  cells_.fill(Cell{' ', fg, bg});
  // The caret goes back to hidden at the top left.
  caret = Caret{};
}

void CellScreen::put_text(int row, int column, std::string_view bytes, unsigned char fg,
                          unsigned char bg) {
  if (row < 0 || row >= kScreenRows) return;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int c = column + static_cast<int>(i);
    if (c >= kScreenColumns) break;
    // Bytes left of the screen are passed over, not the end of the text: from column -2 the third
    // byte lands in column 0.
    if (c >= 0) at(row, c) = Cell{static_cast<unsigned char>(bytes[i]), fg, bg};
  }
}

void CellScreen::fill(int top, int left, int height, int width, Cell cell) {
  for (int r = top; r < top + height; ++r) {
    for (int c = left; c < left + width; ++c) {
      if (contains(r, c)) at(r, c) = cell;
    }
  }
}

std::string CellScreen::row_text(int row) const {
  std::string out;
  for (int c = 0; c < kScreenColumns; ++c) out += cp437_to_utf8(at(row, c).ch);
  return out;
}

std::string CellScreen::to_string() const {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) {
    if (r > 0) out += '\n';
    out += row_text(r);
  }
  return out;
}

std::string CellScreen::row_colours(int row) const {
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  for (int c = 0; c < kScreenColumns; ++c) {
    // The mask keeps the index within the 16 digits.
    out += kHex[at(row, c).fg & 15];
    out += kHex[at(row, c).bg & 15];
  }
  return out;
}

}  // namespace forms
