/*
 * Keeps one line for each drive and a box showing one of them, with a list that drops down over
 * the form. While the list is open, keys move highlight_ only; take() is where a choice becomes
 * shown_ and is reported. popup_top_ is the scroll position, kept by move_highlight() and wheel().
 * The form asks popup_area() where the list lies and then calls draw_popup().
 */
#include "forms/drive_list.h"

#include <algorithm>

#include "dos/error.h"
#include "dos/machine.h"
#include "dos/text.h"
#include "forms/list_box.h"

namespace forms {

namespace {

constexpr int kMaxPopupRows = 8;
constexpr unsigned char kDropGlyph = 0x19;  // down arrow

}  // namespace

DriveList::DriveList(Form& form, const ControlDescription& description)
    : Control(form, description) {
  const dos::Machine& machine = dos::machine();
  for (const dos::Drive& drive : machine.drives()) {
    // Our drives carry no volume label or network name, so a line is the letter alone.
    letters_.push_back(drive.letter);
    lines_.emplace_back(std::string{drive.letter, ':'});
    // The index of the line just added; if no drive matches, the first line stays shown.
    if (drive.letter == machine.current_drive()) shown_ = static_cast<long>(lines_.size()) - 1;
  }
}

dos::Text DriveList::text() const {
  return lines_.empty() ? dos::Text() : lines_[static_cast<std::size_t>(shown_)];
}

void DriveList::set_text(const dos::Text& text) {
  // An empty text looks for a zero byte, which is no drive letter, and so ends in the same error
  // as a missing drive.
  const char letter = text.empty() ? '\0' : dos::to_capital(text.bytes().front());
  const auto found = std::ranges::find(letters_, letter);
  if (found == letters_.end()) dos::raise(dos::ErrorCode::kDeviceUnavailable);
  // letters_ and lines_ are filled in step, so a position in one is the index in the other.
  shown_ = found - letters_.begin();
}

dos::Text DriveList::item(long index) const {
  // A negative index is refused before the cast, which would turn it into a huge number.
  if (index < 0) dos::raise(dos::ErrorCode::kIllegalFunctionCall);
  if (static_cast<std::size_t>(index) >= lines_.size()) return {};
  return lines_[static_cast<std::size_t>(index)];
}

// Rows of the open list, also the page size for keys and scrolling: 3 drives give 3 rows, 26 give
// 8.
int DriveList::popup_rows() const {
  return std::min(kMaxPopupRows, static_cast<int>(lines_.size()));
}

Rect DriveList::popup_area() const {
  if (!dropped_) return Rect{};
  const Rect box = area();
  // Starts on the row below the box; like area(), it is relative to the form's interior.
  return Rect{box.top + 1, box.left, popup_rows(), box.width};
}

void DriveList::drop_down() {
  if (lines_.empty()) return;
  dropped_ = true;
  popup_top_ = 0;
  move_highlight(shown_);
}

void DriveList::move_highlight(long to) {
  const long last = static_cast<long>(lines_.size()) - 1;
  // Out of range targets stop at the first or last line; the inner max keeps the bounds in order
  // if there are no lines.
  highlight_ = std::clamp(to, 0L, std::max(0L, last));
  const long rows = popup_rows();
  if (highlight_ < popup_top_) popup_top_ = highlight_;
  if (highlight_ >= popup_top_ + rows) popup_top_ = highlight_ - rows + 1;
}

void DriveList::take(long index) {
  // Closes the list before any test, so taking the drive already shown just closes it, without an
  // event.
  dropped_ = false;
  if (index == shown_ || index < 0 || static_cast<std::size_t>(index) >= lines_.size()) return;
  shown_ = index;
  report(Event::kChange);
}

void DriveList::draw(Canvas& canvas, bool focused) const {
  const Rect cells = area();
  const unsigned char fg = focused ? background() : foreground();
  const unsigned char bg = focused ? foreground() : background();
  // Paints the whole row in plain colours first; the second fill leaves out the last cell, so the
  // arrow is not reversed with the focus.
  canvas.fill(0, 0, 1, cells.width, foreground(), background());
  canvas.fill(0, 0, 1, cells.width - 1, fg, bg);
  canvas.put_text(0, 0, text().view(), fg, bg);
  canvas.put(0, cells.width - 1, kDropGlyph, foreground(), background());
  if (focused) canvas.set_caret(0, 0);
}

void DriveList::draw_popup(Canvas& canvas) const {
  const Rect popup = popup_area();
  const unsigned char fg = foreground();
  const unsigned char bg = background();
  canvas.fill(0, 0, popup.height, popup.width, fg, bg);
  for (int row = 0; row < popup.height; ++row) {
    const long index = popup_top_ + row;
    if (static_cast<std::size_t>(index) >= lines_.size()) break;
    const bool lit = index == highlight_;
    if (lit) canvas.fill(row, 0, 1, popup.width, bg, fg);
    canvas.put_text(row, 0, lines_[static_cast<std::size_t>(index)].view(), lit ? bg : fg,
                    lit ? fg : bg);
  }
}

bool DriveList::key(const KeyEvent& key) {
  if (!dropped_) {
    const bool opens = key.key == Key::kDown || key.key == Key::kUp || key.key == Key::kEnter ||
                       (key.key == Key::kChar && key.ch == ' ');
    if (opens) drop_down();
    return opens;
  }
  const long last = static_cast<long>(lines_.size()) - 1;
  // Movement keys are tried first; the switch below sees only keys that give no target.
  if (const auto target = list_key_target(key.key, highlight_, popup_rows(), last)) {
    move_highlight(*target);
    return true;
  }
  switch (key.key) {
    case Key::kEnter:
      take(highlight_);
      return true;
    case Key::kEsc:
      // shown_ was not touched while the highlight moved, so there is nothing to restore.
      dropped_ = false;
      return true;
    default:
      return false;
  }
}

void DriveList::mouse_press(int row, int) {
  if (row <= 0) {
    if (dropped_) {
      dropped_ = false;
    } else {
      drop_down();
    }
    return;
  }
  if (dropped_) take(popup_top_ + row - 1);
}

void DriveList::wheel(int rows) {
  if (!dropped_) return;
  // The furthest scroll that still fills the list: 26 drives and 8 rows give 18. The highlight
  // stays on its line and may leave the view until a key moves it.
  const long last_top = std::max(0L, static_cast<long>(lines_.size()) - popup_rows());
  popup_top_ = std::clamp(popup_top_ + rows, 0L, last_top);
}

}  // namespace forms
