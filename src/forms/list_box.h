#pragma once
// A list box: items in rows, one of them selected, scrolled by keys and the mouse wheel.
// A sorted list keeps its items in the collating order of sorted lists: a new item goes in
// front of the first item that does not sort before it, so before the equal ones.

#include <optional>
#include <vector>

#include "forms/control.h"

namespace forms {

// Where a moving key (Up, Down, PgUp, PgDn, Home, End) takes the highlight of a list whose
// highlighted line is current (-1: none) and whose last line is last, page lines to a page;
// nothing for any other key.
std::optional<long> list_key_target(Key key, long current, long page, long last);

class ListBox : public Control {
 public:
  ListBox(Form& form, const ControlDescription& description);

  void add_item(const dos::Text& item) override;
  // One merge pass over the list: the same result as adding the items one by one.
  void add_items(std::vector<dos::Text> items) override;
  void add_items(std::vector<ListItem>&& items) override;
  void remove_item(long index) override;
  void clear_items() override;
  dos::Text item(long index) const override;
  ItemValue item_value(long index) const override;
  std::size_t item_count() const override { return items_.size(); }
  // The selected item's text, empty when none is selected.
  dos::Text text() const override;
  long selected() const { return selected_; }
  long list_index() const override { return selected_; }
  void set_list_index(long index) override;
  std::size_t top_row() const { return top_row_; }

  void draw(Canvas& canvas, bool focused) const override;
  bool key(const KeyEvent& key) override;
  void mouse_press(int row, int column) override;
  void wheel(int rows) override;

 protected:
  // Selects the item (clamped to the list) and scrolls it into view; nothing when empty.
  void select(long index);
  // Replaces every item at once: nothing selected, scrolled to the top.
  void set_items(std::vector<dos::Text> items);

 private:
  // Puts one item in place, in front of those equal to it (at the end of an unsorted list).
  void insert(ListItem item);

  std::vector<ListItem> items_;
  long selected_ = -1;
  std::size_t top_row_ = 0;
};

}  // namespace forms
