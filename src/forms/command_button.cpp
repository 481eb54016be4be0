/*
 * Turns a caption with "&" marks into a button on a canvas. The marks are read once, in
 * set_text(), which leaves the bare caption, the place of the access letter in it and that letter
 * in capitals; draw() and access_key() use only these results and never parse again. The
 * constructor goes through set_text() too, so the three agree from the start. The form finds the
 * button for an Alt letter by access_key().
 */
#include "forms/command_button.h"

#include "dos/text.h"
#include "forms/form.h"

namespace forms {

namespace {

struct BoxGlyphs {
  unsigned char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr BoxGlyphs kSingle{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr BoxGlyphs kDouble{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};  // the focused button

}  // namespace

CommandButton::CommandButton(Form& form, const ControlDescription& description)
    : Control(form, description) {
  set_text(description.caption);
}

// Resets the old marks first, so a new caption without "&" leaves no access key behind. "Save &&
// E&xit" gives "Save & Exit" in shown_, index 8 and the key "X". An "&" that ends the caption has
// nothing to mark and stays as a plain character.
void CommandButton::set_text(const dos::Text& text) {
  caption_ = text;
  shown_.clear();
  access_index_ = -1;
  access_key_ = 0;
  const std::string& bytes = text.bytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '&' && i + 1 < bytes.size()) {
      ++i;
      // Only the first mark sets the key; a later one still loses its "&".
      if (bytes[i] != '&' && access_index_ < 0) {
        access_index_ = static_cast<int>(shown_.size());
        access_key_ = static_cast<unsigned char>(dos::to_capital(bytes[i]));
      }
    }
    shown_ += bytes[i];
  }
}

void CommandButton::draw(Canvas& canvas, bool focused) const {
  const Rect cells = area();
  const unsigned char bg = background();
  const unsigned char fg = description().foreground == kDefaultColour
                               ? kButtonForeground
                               : static_cast<unsigned char>(description().foreground & 15);
  canvas.fill(0, 0, cells.height, cells.width, fg, bg);
  const int length = static_cast<int>(shown_.size());
  const int caption_row = cells.height >= 3 ? cells.height / 2 : 0;
  // With an odd number of spare cells the right side gets the extra one: width 10 and a caption of
  // 5 start at column 2, leaving 3 cells after it.
  const int caption_column = (cells.width - length) / 2;
  if (cells.height >= 3) {
    const BoxGlyphs& g = focused ? kDouble : kSingle;
    const int last_row = cells.height - 1;
    const int last_column = cells.width - 1;
    for (int c = 1; c < last_column; ++c) {
      canvas.put(0, c, g.horizontal, fg, bg);
      canvas.put(last_row, c, g.horizontal, fg, bg);
    }
    for (int r = 1; r < last_row; ++r) {
      canvas.put(r, 0, g.vertical, fg, bg);
      canvas.put(r, last_column, g.vertical, fg, bg);
    }
    canvas.put(0, 0, g.top_left, fg, bg);
    canvas.put(0, last_column, g.top_right, fg, bg);
    canvas.put(last_row, 0, g.bottom_left, fg, bg);
    canvas.put(last_row, last_column, g.bottom_right, fg, bg);
  } else {
    canvas.put(0, 0, focused ? 0x10 : '<', fg, bg);
    canvas.put(0, cells.width - 1, focused ? 0x11 : '>', fg, bg);
  }
  // Comes after the frame or brackets, so where a long caption meets them the caption wins.
  canvas.put_text(caption_row, caption_column, shown_, fg, bg);
  if (access_index_ >= 0) {
    // Puts the access letter a second time over the caption, changing only its colour.
    canvas.put(caption_row, caption_column + access_index_,
               static_cast<unsigned char>(shown_[static_cast<std::size_t>(access_index_)]),
               kAccessKeyForeground, bg);
  }
}

}  // namespace forms
