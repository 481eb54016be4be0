/*
 * Paints a label by filling its whole area, then writing the caption on the top row from a column
 * that depends on the alignment.
 */
#include "forms/label.h"

#include "forms/form.h"

namespace forms {

Label::Label(Form& form, const ControlDescription& description)
    : Control(form, description), caption_(description.caption) {}

void Label::draw(Canvas& canvas, bool) const {
  const Rect cells = area();
  canvas.fill(0, 0, cells.height, cells.width, foreground(), background());
  const int length = static_cast<int>(caption_.size());
  int column = 0;
  switch (description().settings.alignment) {
    case Alignment::kLeft:
      break;
    case Alignment::kRight:
      column = cells.width - length;
      break;
    case Alignment::kCentre:
      column = (cells.width - length) / 2;
      break;
  }
  // A caption wider than the area gives a negative column: 10 characters centred in 6 cells give
  // -2. Starting at 0 keeps its beginning.
  if (column < 0) column = 0;
  canvas.put_text(0, column, caption_.view(), foreground(), background());
}

}  // namespace forms
