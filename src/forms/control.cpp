/*
 * Supplies what the kinds of control share: their cells from the description, colours that fall
 * back to the form's, and the way to the run time for events and redrawing. A property call that a
 * kind does not override ends in no_such_property(), which raises and does not return. Input calls
 * differ: without an override they do nothing, and key() answers that the key was not used.
 */
#include "forms/control.h"

#include "dos/error.h"
#include "forms/form.h"
#include "forms/runtime.h"

namespace forms {

namespace {

[[noreturn]] void no_such_property() {
  dos::raise(dos::ErrorCode::kPropertyOrControlNotFound);
}

// Keeps the low four bits, so the result is 0 to 15 whichever colour was chosen: 23 gives 7.
unsigned char palette(int colour, int fallback) {
  return static_cast<unsigned char>((colour == kDefaultColour ? fallback : colour) & 15);
}

}  // namespace

// Both arguments are kept by reference, so the form and the description must outlive the control.
Control::Control(Form& form, const ControlDescription& description)
    : form_(form), description_(description) {}

Rect Control::area() const {
  return Rect{description_.top, description_.left, description_.height, description_.width};
}

dos::Text Control::text() const {
  no_such_property();
}
void Control::set_text(const dos::Text&) {
  no_such_property();
}
std::size_t Control::caret_position() const {
  no_such_property();
}
void Control::set_caret_position(long) {
  no_such_property();
}
void Control::add_item(const dos::Text&) {
  no_such_property();
}
void Control::add_items(std::vector<dos::Text>) {
  no_such_property();
}
void Control::add_items(std::vector<ListItem>&&) {
  no_such_property();
}
void Control::remove_item(long) {
  no_such_property();
}
void Control::clear_items() {
  no_such_property();
}
dos::Text Control::item(long) const {
  no_such_property();
}
ItemValue Control::item_value(long) const {
  no_such_property();
}
std::size_t Control::item_count() const {
  no_such_property();
}

dos::Text Control::path() const {
  no_such_property();
}
void Control::set_path(const dos::Text&) {
  no_such_property();
}
long Control::list_index() const {
  no_such_property();
}
void Control::set_list_index(long) {
  no_such_property();
}
void Control::set_mark(std::size_t, std::size_t) {
  no_such_property();
}
dos::Text Control::file_name() const {
  no_such_property();
}

// Does nothing rather than raise, to match the empty popup_area() of controls that drop nothing
// down.
void Control::draw_popup(Canvas&) const {}

// The form leads to the run time, so a control needs no pointer of its own to it.
void Control::report(Event event) const {
  form_.runtime().queue_event(*this, event);
}

void Control::redraw() {
  form_.runtime().present();
}

bool Control::key(const KeyEvent&) {
  return false;
}
void Control::mouse_press(int, int) {}
void Control::wheel(int) {}

// Looks up the form's colour at each call and stores nothing.
unsigned char Control::background() const {
  return palette(description_.background, form_.description().background);
}

unsigned char Control::foreground() const {
  return palette(description_.foreground, form_.description().foreground);
}

}  // namespace forms
