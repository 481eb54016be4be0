#pragma once
// A control of a loaded form. The common properties (tag text, enabled and visible flags,
// tab settings, position) live here; a property that a kind of control lacks raises 423
// "Property or control not found", as reaching a missing control by name does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/text.h"
#include "forms/backend.h"
#include "forms/canvas.h"
#include "forms/form_description.h"

namespace forms {

class Form;

// What a control made of a paste.
enum class PasteResult {
  kNotTaken,  // the control takes no paste: it is dropped
  kWhole,     // inserted, all of what a box of its kind keeps
  kCut,       // inserted up to the longest text: the rest is dropped (the bell rings)
};

// The value kept beside an item of a list, never shown: two numbers, both 0 unless given.
struct ItemValue {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  bool empty() const { return first == 0 && second == 0; }
  friend bool operator==(const ItemValue&, const ItemValue&) = default;
};

// An item of a list and the value kept beside it.
struct ListItem {
  dos::Text text;
  ItemValue value;
};

class Control {
 public:
  Control(Form& form, const ControlDescription& description);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Accessors
  Form& form() const { return form_; }
  const ControlDescription& description() const { return description_; }
  const std::string& name() const { return description_.name; }
  ControlKind kind() const { return description_.kind; }
  // Cells relative to the form's interior.
  Rect area() const;
  bool tab_stop() const { return description_.tab_stop; }
  int tab_index() const { return description_.tab_index; }
  const dos::Text& tag() const { return tag_; }
  bool enabled() const { return enabled_; }
  bool visible() const { return visible_; }

  // Mutators
  void set_tag(const dos::Text& tag) { tag_ = tag; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  void set_visible(bool visible) { visible_ = visible; }

  // Properties of some kinds of control; the defaults raise 423.
  virtual dos::Text text() const;
  virtual void set_text(const dos::Text& text);
  virtual std::size_t caret_position() const;
  // Puts the caret before the byte at the 0-based position (clamped to the text's end);
  // a negative position raises 5 "Illegal function call".
  virtual void set_caret_position(long position);
  // Adds at the sorted place in a sorted list, at the end otherwise.
  virtual void add_item(const dos::Text& item);
  // Adds many items at once; the list is the same as after adding them one by one in order.
  virtual void add_items(std::vector<dos::Text> items);
  // The same with a value kept beside each item, never shown. The items are taken, leaving
  // the vector empty; when there is no room for them (std::bad_alloc) none is added and the
  // vector is left as it was, so that the caller may still add them otherwise.
  virtual void add_items(std::vector<ListItem>&& items);
  // Raises 5 at or past the item count.
  virtual void remove_item(long index);
  // Removes every item.
  virtual void clear_items();
  // An empty text past the last item.
  virtual dos::Text item(long index) const;
  // The value kept beside an item; an empty one past the last item.
  virtual ItemValue item_value(long index) const;
  virtual std::size_t item_count() const;
  // The folder of a directory or file list ("C:\" at a root, "C:\DIR\SUB" below it).
  virtual dos::Text path() const;
  virtual void set_path(const dos::Text& path);
  // The selected line of a list from 0, -1 when none is selected.
  virtual long list_index() const;
  // Selects a line of a list and scrolls it into view (clamped to the list); -1 selects
  // none.
  virtual void set_list_index(long index);
  // Marks bytes [start, start + length) of a multi-line text box, shown in reverse colours
  // whether or not the box has the focus, until its text or caret changes by the user or
  // set_text; length 0 marks nothing.
  virtual void set_mark(std::size_t start, std::size_t length);
  // The selected name of a file list, empty when none is selected.
  virtual dos::Text file_name() const;
  // Draws the form again at once.
  void redraw();

  // Predicates
  virtual bool takes_focus() const { return true; }
  bool can_focus() const { return takes_focus() && enabled_ && visible_; }
  bool is_button() const { return kind() == ControlKind::kCommandButton; }
  // The letter pressed with Alt for this control, in capitals; 0 when it has none.
  virtual unsigned char access_key() const { return 0; }

  // Methods the run time calls
  virtual void draw(Canvas& canvas, bool focused) const = 0;
  // Returns whether the control used the key.
  virtual bool key(const KeyEvent& key);
  // A mouse button went down on the cell (row, column) of the control.
  virtual void mouse_press(int row, int column);
  // The second press of a double-click on the cell; by default a press like the first.
  virtual void mouse_double_press(int row, int column) { mouse_press(row, column); }
  // The mouse wheel turned over the control: rows > 0 scrolls down.
  virtual void wheel(int rows);
  // A bracketed paste (code page 437 bytes) for the focused control. Text boxes insert it
  // at the caret as characters, in either insert state; nothing else takes one.
  virtual PasteResult paste(std::string_view) { return PasteResult::kNotTaken; }
  // The control lost the keyboard focus.
  virtual void focus_lost() {}
  // A part drawn over the form outside the control's own cells, such as a list that has
  // dropped down: its cells relative to the form's interior, height 0 when there is none.
  // While it is there, it takes the mouse presses on its cells and the Esc key.
  virtual Rect popup_area() const { return Rect{}; }
  virtual void draw_popup(Canvas& canvas) const;

 protected:
  unsigned char background() const;
  unsigned char foreground() const;
  // Queues an event of this control, such as kChange, to run after the running handler.
  void report(Event event) const;

 private:
  Form& form_;
  const ControlDescription& description_;
  dos::Text tag_;
  bool enabled_ = true;
  bool visible_ = true;
};

}  // namespace forms
