#include "forms/list_box.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>

#include "dos/collate.h"
#include "dos/error.h"

namespace forms {

ListBox::ListBox(Form& form, const ControlDescription& description) : Control(form, description) {}

namespace {

bool item_before(const ListItem& first, const ListItem& second) {
  return dos::collates_before(first.text, second.text);
}

// Puts the items into the given order in place: the item at order[k] moves to position k.
// Each cycle of the permutation is followed once, with one item held aside.
void arrange(std::vector<ListItem>& items, std::vector<std::uint32_t>& order) {
  for (std::uint32_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    ListItem held = std::move(items[start]);
    std::uint32_t at = start;
    for (;;) {
      const std::uint32_t from = order[at];
      order[at] = at;
      if (from == start) {
        items[at] = std::move(held);
        break;
      }
      items[at] = std::move(items[from]);
      at = from;
    }
  }
}

std::vector<ListItem> without_values(std::vector<dos::Text> texts) {
  std::vector<ListItem> items;
  items.reserve(texts.size());
  for (dos::Text& text : texts) items.push_back(ListItem{std::move(text), ItemValue{}});
  return items;
}

}  // namespace

void ListBox::add_item(const dos::Text& item) {
  insert(ListItem{item, ItemValue{}});
}

void ListBox::insert(ListItem item) {
  if (!description().settings.sorted) {
    items_.push_back(std::move(item));
    return;
  }
  // In front of the items equal to it: a later item goes before an earlier equal one.
  const auto place = std::ranges::partition_point(
      items_, [&](const ListItem& present) { return item_before(present, item); });
  const auto index = place - items_.begin();
  items_.insert(place, std::move(item));
  if (selected_ >= index) ++selected_;
}

void ListBox::add_items(std::vector<dos::Text> items) {
  add_items(without_values(std::move(items)));
}

void ListBox::add_items(std::vector<ListItem>&& items) {
  // One item goes in where it belongs, without a merge into a new list.
  if (items.size() == 1) {
    insert(std::move(items.front()));
    items.clear();
    return;
  }
  // Whatever room is needed is found before the first item moves.
  if (!description().settings.sorted) {
    if (items_.empty()) {
      items_ = std::move(items);
    } else {
      items_.reserve(items_.size() + items.size());
      std::ranges::move(items, std::back_inserter(items_));
    }
    items.clear();
    return;
  }
  // Added one by one, a later item goes in front of an earlier equal one: sort the new
  // items by the collating order and, among equals, later arrivals first; then let a new
  // item win every tie in the merge. The sort goes by positions, so that no second copy of
  // the items is made.
  std::vector<std::uint32_t> order(items.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::ranges::sort(order, [&](std::uint32_t a, std::uint32_t b) {
    const int order_of = dos::collate_compare(items[a].text.view(), items[b].text.view());
    return order_of != 0 ? order_of < 0 : a > b;
  });
  std::vector<ListItem> merged;
  if (!items_.empty()) merged.reserve(items_.size() + items.size());
  arrange(items, order);
  if (items_.empty()) {
    items_ = std::move(items);
    items.clear();
    return;
  }
  const long old_selected = selected_;
  std::size_t old_index = 0;
  std::size_t new_index = 0;
  while (old_index < items_.size() || new_index < order.size()) {
    const bool take_new =
        new_index < order.size() &&
        (old_index == items_.size() || !item_before(items_[old_index], items[new_index]));
    if (take_new) {
      merged.push_back(std::move(items[new_index++]));
    } else {
      if (static_cast<long>(old_index) == old_selected) {
        selected_ = static_cast<long>(merged.size());
      }
      merged.push_back(std::move(items_[old_index++]));
    }
  }
  items_ = std::move(merged);
  items.clear();
}

void ListBox::remove_item(long index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
    dos::raise(dos::ErrorCode::kIllegalFunctionCall);
  }
  items_.erase(items_.begin() + index);
  if (selected_ == index) {
    selected_ = -1;
  } else if (selected_ > index) {
    --selected_;
  }
  if (top_row_ > 0 && top_row_ >= items_.size()) top_row_ = items_.size() - 1;
}

void ListBox::clear_items() {
  items_ = std::vector<ListItem>();  // the room of a long list goes with it
  selected_ = -1;
  top_row_ = 0;
}

dos::Text ListBox::item(long index) const {
  if (index < 0) dos::raise(dos::ErrorCode::kIllegalFunctionCall);
  if (static_cast<std::size_t>(index) >= items_.size()) return {};
  return items_[static_cast<std::size_t>(index)].text;
}

ItemValue ListBox::item_value(long index) const {
  if (index < 0) dos::raise(dos::ErrorCode::kIllegalFunctionCall);
  if (static_cast<std::size_t>(index) >= items_.size()) return {};
  return items_[static_cast<std::size_t>(index)].value;
}

dos::Text ListBox::text() const {
  return selected_ < 0 ? dos::Text() : item(selected_);
}

void ListBox::set_items(std::vector<dos::Text> items) {
  items_ = without_values(std::move(items));
  selected_ = -1;
  top_row_ = 0;
}

void ListBox::set_list_index(long index) {
  if (index < 0) {
    selected_ = -1;
    return;
  }
  select(index);
}

void ListBox::select(long index) {
  if (items_.empty()) return;
  selected_ = std::clamp(index, 0L, static_cast<long>(items_.size()) - 1);
  const auto row = static_cast<std::size_t>(selected_);
  const auto height = static_cast<std::size_t>(std::max(1, area().height));
  if (row < top_row_) top_row_ = row;
  if (row >= top_row_ + height) top_row_ = row - height + 1;
}

void ListBox::draw(Canvas& canvas, bool focused) const {
  const Rect cells = area();
  const unsigned char fg = foreground();
  const unsigned char bg = background();
  canvas.fill(0, 0, cells.height, cells.width, fg, bg);
  for (int r = 0; r < cells.height; ++r) {
    const std::size_t index = top_row_ + static_cast<std::size_t>(r);
    if (index >= items_.size()) break;
    const bool chosen = static_cast<long>(index) == selected_;
    const unsigned char row_fg = chosen ? bg : fg;
    const unsigned char row_bg = chosen ? fg : bg;
    if (chosen) canvas.fill(r, 0, 1, cells.width, row_fg, row_bg);
    canvas.put_text(r, 0, items_[index].text.view(), row_fg, row_bg);
    if (chosen && focused) canvas.set_caret(r, 0);
  }
}

std::optional<long> list_key_target(Key key, long current, long page, long last) {
  switch (key) {
    case Key::kUp:
      return current - 1;
    case Key::kDown:
      return current + 1;
    case Key::kPageUp:
      return current - page;
    case Key::kPageDown:
      return current < 0 ? page - 1 : current + page;
    case Key::kHome:
      return 0;
    case Key::kEnd:
      return last;
    default:
      return std::nullopt;
  }
}

bool ListBox::key(const KeyEvent& key) {
  const long page = std::max(1, area().height);
  const long last = static_cast<long>(items_.size()) - 1;
  const std::optional<long> target = list_key_target(key.key, selected_, page, last);
  if (target) select(*target);
  return target.has_value();
}

void ListBox::mouse_press(int row, int) {
  const std::size_t index = top_row_ + static_cast<std::size_t>(std::max(0, row));
  if (index < items_.size()) select(static_cast<long>(index));
}

void ListBox::wheel(int rows) {
  const auto height = static_cast<long>(std::max(1, area().height));
  const long last_top = std::max(0L, static_cast<long>(items_.size()) - height);
  top_row_ = static_cast<std::size_t>(std::clamp(static_cast<long>(top_row_) + rows, 0L, last_top));
}

}  // namespace forms
